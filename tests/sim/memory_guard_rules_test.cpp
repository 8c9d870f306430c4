// The memory guard's rules alone, without a machine: what a call may touch, what a wrong access
// says, and how deep the stack went.
#include "engine/memory_guard.h"

#include <gtest/gtest.h>

#include "engine/fault_text.h"

namespace cfsim {
namespace {

// The expected texts below spell this figure out as 1024, so the two change together. It is also
// less than a page, which the page test relies on.
constexpr std::uint32_t kBudget = 1024;

// Arguments count from zero here and from one in the messages: index 1 is reported as argument 2.
// The first ends at 0x2100 and the next starts at 0x2148, leaving a gap that belongs to neither.
MemoryGuard GuardWithAString() {
  MemoryGuard guard({AddressRange{0x8000, 0x100}}, kBudget);
  guard.StartCall({GuardedArgument{AddressRange{0x2000, 256}, 1, BasicType::String},
                   GuardedArgument{AddressRange{0x2148, 8}, 2, BasicType::Integer}});
  return guard;
}

TEST(MemoryGuardRules, AllowsTheStackTheArgumentsTheHostsRecordsAndTheOpenedRanges) {
  const MemoryGuard guard = GuardWithAString();
  // StackLow is an address as the CPU sees it, while Allowed takes physical ones, hence the
  // conversion.
  const std::uint32_t stackLow = Physical(guard.StackLow());
  struct Case {
    std::uint32_t physical;
    unsigned size;
    bool allowed;
  } cases[] = {
      {stackLow, 4, true},           {stackLow - 4, 4, false},   {kRamSize - 4, 4, true},
      {0x2000, 4, true},             {0x20FC, 4, true},          {0x20FE, 4, false},  // across the argument's end
      {0x2100, 1, false},            {0x2148, 8, true},          {0x8000, 4, true},
      {0x80FC, 8, false},            {Physical(kCpuClockAddress), 4, true},
      {Physical(kOptionsAddress) + kOptionsSize - 1, 1, true}, {Physical(kOptionsAddress) + kOptionsSize, 1, false},
  };
  // The whole access has to fit, not just its first byte: 4 bytes at 0x20FC end exactly at 0x2100
  // and pass, while 8 bytes at 0x80FC run to 0x8104, past the opened range's end at 0x8100.
  for (const Case& c : cases)
    EXPECT_EQ(guard.Allowed(c.physical, c.size), c.allowed) << std::hex << c.physical << " " << c.size;
}

TEST(MemoryGuardRules, APageIsPlainMemoryOnlyWhenTheCodeMayUseAllOfIt) {
  MemoryGuard guard({AddressRange{0x4000, 2 * kPageSize}}, kBudget);
  EXPECT_TRUE(guard.WholePage(0x4000));
  EXPECT_TRUE(guard.WholePage(0x4000 + kPageSize));
  // A range's end is exclusive, so the page that starts there is already outside.
  EXPECT_FALSE(guard.WholePage(0x4000 + 2 * kPageSize));
  EXPECT_FALSE(guard.WholePage(0));
  // The stack's last page is whole once the budget reaches down past its start.
  EXPECT_FALSE(guard.WholePage(kRamSize - kPageSize));
  EXPECT_TRUE(MemoryGuard({}, 2 * kPageSize).WholePage(kRamSize - kPageSize));
  EXPECT_TRUE(MemoryGuard({}, 2 * kPageSize).WholePage(kRamSize - 2 * kPageSize));
  EXPECT_FALSE(MemoryGuard({}, 2 * kPageSize).WholePage(kRamSize - 3 * kPageSize));  // holds the budget's low end, the save area above it
}

TEST(MemoryGuardRules, SaysWhatAWrongAccessTouched) {
  const MemoryGuard guard = GuardWithAString();
  // With the stack pointer 2000 bytes down, the store at 1500 bytes lies above it and still counts
  // as below the budget.
  const std::uint32_t sp = kFirstStackPointer - 2000;
  // The distance comes from the physical address, 0x2103 - 0x2100 = 3, but the text shows the
  // address the code used.
  EXPECT_EQ(guard.AccessText(true, 0x2103, 0xA0002103, sp), "store to 0xA0002103, 3 bytes past the end of argument 2 (a STRING of 256 bytes)");
  // 0x2148 + 8 is 0x2150, a distance of zero, which has its own wording.
  EXPECT_EQ(guard.AccessText(false, 0x2150, 0x80002150, sp), "read of 0x80002150, just past the end of argument 3 (an INTEGER of 8 bytes)");
  EXPECT_EQ(guard.AccessText(true, Physical(kFirstStackPointer - 1500), kFirstStackPointer - 1500, sp),
            "store to " + Hex32(kFirstStackPointer - 1500) + ", 1500 bytes down the stack, below its budget of 1024 bytes (--stack)");
  EXPECT_EQ(guard.AccessText(true, 0x100, 0xA0000100, sp),
            "store to 0xA0000100, which is interpreter memory: neither the stack, an argument, nor memory a service gave");
}

TEST(MemoryGuardRules, KeepsTheDeepestStackAndEndsACallPastItsBudget) {
  MemoryGuard guard({}, kBudget);
  guard.StartCall({});
  EXPECT_EQ(guard.StackDepth(), 0u);
  EXPECT_EQ(guard.StackMoves(kFirstStackPointer, kFirstStackPointer - 32), std::nullopt);
  EXPECT_EQ(guard.StackDepth(), 32u);
  EXPECT_EQ(guard.StackMoves(kFirstStackPointer - 32, kFirstStackPointer), std::nullopt);  // back up
  EXPECT_EQ(guard.StackDepth(), 32u);
  EXPECT_EQ(guard.StackMoves(kFirstStackPointer, kFirstStackPointer - kBudget), std::nullopt);  // the budget exactly
  // One word more than the budget, 1024 + 4 = 1028, turns the empty result into the fault text.
  EXPECT_EQ(guard.StackMoves(kFirstStackPointer, kFirstStackPointer - kBudget - 4),
            "the stack goes 1028 bytes deep, below its budget of 1024 bytes (--stack)");
  // This records a depth even beyond the budget; 2000 exceeds every earlier move, so it becomes
  // the new deepest point.
  guard.SawStackPointer(kFirstStackPointer - 2000);
  EXPECT_EQ(guard.StackDepth(), 2000u);
  guard.StartCall({});
  EXPECT_EQ(guard.StackDepth(), 0u);
}

}  // namespace
}  // namespace cfsim

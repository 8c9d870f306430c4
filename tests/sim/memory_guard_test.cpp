// The memory a call may use: its stack, its BASIC arguments, the host's records and what
// --allow-ram opens. A store elsewhere in RAM ends the call, a read is a warning; the stack's
// deepest point is reported and its budget enforced; a BASIC call that never sets v1 is warned.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/machine.h"
#include "mips_words.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

std::unique_ptr<Machine> MachineOf(std::vector<std::uint32_t> body, const MachineConfig& config = {}) {
  return MachineOfBody("guard", std::move(body), config);
}

CallArg Basic(std::int64_t v) { return CallArg{true, v}; }

TEST(MemoryGuard, AStoreToInterpreterMemoryEndsTheCall) {
  auto m = MachineOf({Lui(t0, 0xA000), Li(t1, 7), Sw(t1, 0x100, t0), Li(v0, 1)});
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  EXPECT_FALSE(r.Returned());
  EXPECT_EQ(FaultOf(r),
            "store to 0xA0000100, which is interpreter memory: neither the stack, an argument, nor memory a service "
            "gave, at 0x9D030008 in guard: AD090100 sw t1, 256(t0)");
}

TEST(MemoryGuard, TheCallsOwnArgumentsStackAndRecordsAreItsToUse) {
  // *a0 = 7 (a BASIC argument), a word on the stack, LCD_CD in the option record (kseg0).
  auto m = MachineOf({Li(t1, 7), Sw(t1, 0, a0), Sw(t1, 4, a0), Sw(t1, -4, sp), Lui(t0, 0x8000), Sb(t1, 0x40 + 44, t0),
                      Lw(v0, 0, t0), Move(v1, zero)});
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {Basic(1)});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(IntegersOf(r), std::vector<std::int64_t>{0x700000007});
  EXPECT_EQ(r.v0, 40'000'000u);  // the CPU clock, the host's variable
  EXPECT_EQ(m->OptionByte(44), 7);
}

TEST(MemoryGuard, AnArgumentBeyondTheCallsOwnIsInterpreterMemory) {
  auto m = MachineOf({Li(t1, 7), Sw(t1, 8, a0)});  // the second argument's slot, in a one-argument call
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {Basic(1)});
  EXPECT_FALSE(r.Returned());
  EXPECT_NE(FaultOf(r).find("store to 0x80000108, just past the end of argument 1 (an INTEGER of 8 bytes)"),
            std::string::npos)
      << FaultOf(r);
  auto far = MachineOf({Li(t1, 7), Sw(t1, 0x100, a0)});
  ASSERT_TRUE(far);
  const CallResult r2 = far->Call(far->EntryAddress(), {Basic(1)});
  EXPECT_NE(FaultOf(r2).find("store to 0x80000200, which is interpreter memory"), std::string::npos) << FaultOf(r2);
}

TEST(MemoryGuard, AReadOfInterpreterMemoryIsAWarning) {
  auto m = MachineOf({Lui(t0, 0xA000), Lw(v0, 0x800, t0), Lw(v0, 0x800, t0)});
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  ASSERT_EQ(r.warnings.size(), 2u);  // each instruction once
  EXPECT_EQ(r.warnings[0].text,
            "read of 0xA0000800, which is interpreter memory: neither the stack, an argument, nor memory a service "
            "gave, at 0x9D030004 in guard: 8D020800 lw v0, 2048(t0)");
  EXPECT_EQ(r.warnings[0].timePs, 25'000u);
}

TEST(MemoryGuard, AllowedRamIsOpenToStoresAndReads) {
  MachineConfig config;
  config.allowedRam = {AddressRange{0x800, 8}, AddressRange{0x2000, 0x1000}};  // a part of a page, a whole page
  auto m = MachineOf({Lui(t0, 0xA000), Li(t1, 5), Sw(t1, 0x804, t0), Lw(v0, 0x804, t0), Sw(t1, 0x2FFC, t0),
                      Lw(v1, 0x2FFC, t0)},
                     config);
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.v0, 5u);
  EXPECT_EQ(r.v1, 5u);
  auto outside = MachineOf({Lui(t0, 0xA000), Sw(t1, 0x808, t0)}, config);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(outside->Call(outside->EntryAddress(), {}).Returned());
}

TEST(MemoryGuard, TheDeepestStackUseIsReported) {
  auto m = MachineOf({Addiu(sp, sp, -48), Sw(ra, 44, sp), Lw(ra, 44, sp), Addiu(sp, sp, 48), Li(v0, 0)});
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.stackBytes, 48u);
}

TEST(MemoryGuard, AStackBeyondItsBudgetIsAnError) {
  MachineConfig config;
  config.stackBytes = 1024;
  auto m = MachineOf({Addiu(sp, sp, -2048), Sw(ra, 0, sp), Addiu(sp, sp, 2048)}, config);
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  EXPECT_FALSE(r.Returned());
  EXPECT_EQ(FaultOf(r).rfind("the stack goes 2048 bytes deep, below its budget of 1024 bytes (--stack), at 0x9D030000", 0), 0u)
      << FaultOf(r);
  // A store below the budget through a pointer that did not move the stack pointer.
  auto below = MachineOf({Move(t0, sp), Addiu(t0, t0, -2000), Sw(ra, 0, t0)}, config);
  ASSERT_TRUE(below);
  EXPECT_FALSE(below->Call(below->EntryAddress(), {}).Returned());
}

// The budget is exact: a stack of exactly --stack bytes is used to its last word, one word more
// is refused, whether the stack pointer moved there or a pointer below it stored.
TEST(MemoryGuard, TheStackBudgetEndsAtItsLastByte) {
  MachineConfig config;
  config.stackBytes = 1024;
  auto full = MachineOf({Addiu(sp, sp, -1024), Sw(ra, 0, sp), Addiu(sp, sp, 1024)}, config);
  ASSERT_TRUE(full);
  const CallResult used = full->Call(full->EntryAddress(), {});
  ASSERT_TRUE(used.Returned()) << FaultOf(used);
  EXPECT_EQ(used.stackBytes, 1024u);
  auto over = MachineOf({Addiu(sp, sp, -1028), Sw(ra, 0, sp), Addiu(sp, sp, 1028)}, config);
  ASSERT_TRUE(over);
  EXPECT_FALSE(over->Call(over->EntryAddress(), {}).Returned());
  auto lastWord = MachineOf({Move(t0, sp), Sw(ra, -1024, t0)}, config);
  ASSERT_TRUE(lastWord);
  const CallResult stored = lastWord->Call(lastWord->EntryAddress(), {});
  EXPECT_TRUE(stored.Returned()) << FaultOf(stored);
  auto pastIt = MachineOf({Move(t0, sp), Sw(ra, -1028, t0)}, config);
  ASSERT_TRUE(pastIt);
  EXPECT_FALSE(pastIt->Call(pastIt->EntryAddress(), {}).Returned());
}

TEST(ResultWarning, ABasicCallThatNeverSetsV1IsWarned) {
  auto m = MachineOf({Li(v0, 42)});
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {Basic(40), Basic(2)});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].text.rfind("the result's upper 32 bits were never set: a CFunction called from BASIC returns "
                                     "long long",
                                     0),
            0u);
  EXPECT_EQ(r.Result64(), 42);
}

TEST(ResultWarning, NoWarningWhenV1IsSetOrTheCallIsPlain) {
  auto set = MachineOf({Li(v0, 42), Move(v1, zero)});
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->Call(set->EntryAddress(), {Basic(40)}).warnings.empty());
  auto plain = MachineOf({Li(v0, 42)});
  ASSERT_TRUE(plain);
  const CallResult r = plain->Call(plain->EntryAddress(), {CallArg{false, 40}});
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(r.v1, 0u);
}

}  // namespace
}  // namespace cfsim

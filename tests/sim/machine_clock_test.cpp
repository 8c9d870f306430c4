// The machine's clock alone: blocks charged whole and taken back in part, time at the CPU clock,
// the core timer's Count and a call's limits.
#include "engine/machine_clock.h"

#include <gtest/gtest.h>

namespace cfsim {
namespace {

TEST(MachineClock, ChargesABlockWholeAndTimesEachOfItsInstructions) {
  MachineClock clock(40'000'000);
  clock.BeginBlock(0x9D030000, 16);  // four instructions
  EXPECT_EQ(clock.Cycles(), 4u);
  EXPECT_EQ(clock.CycleAt(0x9D03000C), 3u);
  clock.Wait(50);  // a host service between them: the rest of the block runs that much later
  EXPECT_EQ(clock.CycleAt(0x9D03000C), 53u);
  EXPECT_EQ(clock.Instructions(), 4u);
  EXPECT_EQ(clock.NowPs(), 54u * 25'000);  // 25 ns a cycle at 40 MHz
  clock.BeginBlock(0x9D030100, 8);
  EXPECT_EQ(clock.CycleAt(0x9D030104), 55u);
}

TEST(MachineClock, TakesBackWhatABlockEndedBeforeDidNotRun) {
  MachineClock clock(40'000'000);
  clock.BeginBlock(0x9D030000, 32);
  // A fault at the third instruction: it ran, the five after it did not.
  EXPECT_EQ(clock.TakeBackAfter(0x9D030008), 5u);
  EXPECT_EQ(clock.Cycles(), 3u);
  EXPECT_EQ(clock.TakeBackAfter(0x9D030020), 0u);  // past the block
  EXPECT_EQ(clock.TakeBackAfter(0x9D02FFFC), 0u);  // before it
  // A stop before the second: it and the ones after it did not run, and the block ends there.
  MachineClock stopped(40'000'000);
  stopped.BeginBlock(0x9D030000, 32);
  EXPECT_EQ(stopped.CutBlockAt(0x9D030004), 7u);
  EXPECT_EQ(stopped.Instructions(), 1u);
  EXPECT_EQ(stopped.BlockSize(), 4u);
  EXPECT_FALSE(stopped.InBlock(0x9D030004));
  EXPECT_EQ(stopped.CutBlockAt(0x9D030004), 0u);
}

TEST(MachineClock, CountAdvancesOnceEveryTwoCyclesFromItsLastWrite) {
  MachineClock clock(40'000'000);
  EXPECT_EQ(clock.CountAt(9), 4u);
  clock.SetCount(0xFFFFFFFE, 100);
  EXPECT_EQ(clock.CountAt(101), 0xFFFFFFFEu);
  EXPECT_EQ(clock.CountAt(102), 0xFFFFFFFFu);
  EXPECT_EQ(clock.CountAt(104), 0u);  // it wraps
}

TEST(MachineClock, ACallsLimitsCountFromItsStartAndSkippedTurnsCostTimeOnly) {
  MachineClock clock(1'000'000);  // 1 us a cycle
  clock.BeginBlock(0x9D030000, 400);
  clock.StartCall(150'000'000);  // 150 us: 150 cycles
  clock.BeginBlock(0x9D030000, 400);
  EXPECT_FALSE(clock.PastTimeLimit());
  EXPECT_EQ(clock.CyclesLeft(), 50u);
  clock.SkipTurns(50, 20);
  EXPECT_FALSE(clock.PastTimeLimit());  // at the limit, not past it
  EXPECT_EQ(clock.CallInstructions(), 120u);
  EXPECT_EQ(clock.CallInstructionsRun(), 100u);
  EXPECT_EQ(clock.SkippedInstructions(), 20u);
  clock.Charge(1);
  EXPECT_TRUE(clock.PastTimeLimit());
}

}  // namespace
}  // namespace cfsim

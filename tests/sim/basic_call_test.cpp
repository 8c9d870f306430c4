// Calls as BASIC makes them: a block's name enters the block at its entry, whatever functions it
// holds; BLOCK.FUNCTION reaches one of them; up to ten arguments, the fifth and later on the
// stack; each BASIC argument guarded as a range of its own.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/call_runner.h"
#include "engine/machine.h"
#include "mips_words.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

// A Merge block named pick: a helper also named pick (3 * a0, plain), then main, the entry,
// which returns *a0 + 100 for BASIC.
std::unique_ptr<Machine> PickMachine() {
  ListingBlock block;
  block.name = "pick";
  block.words = {Sll(v0, a0, 1), kJrRa, Addu(v0, v0, a0),                      // pick
                 Lw(v0, 0, a0), Move(v1, zero), kJrRa, Addiu(v0, v0, 100)};  // main
  block.entryWord = 3;
  block.functions = {ListingFunction{"pick", 0, 4}, ListingFunction{"main", 3, 5}};
  auto made = Machine::Create(block, MachineConfig{});
  EXPECT_TRUE(made) << made.error().message;
  return made ? std::move(*made) : nullptr;
}

SimResult<PreparedCall> Prepare(const Machine& m, const std::string& name, std::vector<BasicValue> args = {}) {
  auto calls = PrepareCalls(m, {CallRequest{name, CallStyle::ByPlace, std::move(args)}});
  if (!calls) return cfconv::Unexpected(std::move(calls.error()));
  return calls->front();
}

BasicValue Integer(std::int64_t v) {
  BasicValue value;
  value.integer = v;
  return value;
}

TEST(BasicCall, TheBlocksNameEntersItsEntryWhateverItsFunctionsAreCalled) {
  auto m = PickMachine();
  ASSERT_TRUE(m);
  SimResult<PreparedCall> call = Prepare(*m, "pick", {Integer(7)});
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_TRUE(call->basic);
  EXPECT_EQ(call->address, m->Place(0).start + 12);
  EXPECT_TRUE(call->target.byBlockName);
  EXPECT_EQ(CallTargetText(call->target, m->Blocks()[0]), "the entry of block pick (main)");
  CallOutcome outcome = RunCall(*m, *call);
  ASSERT_TRUE(outcome.result.Returned()) << FaultOf(outcome.result);
  EXPECT_EQ(outcome.result.Result64(), 107);

  // BLOCK.FUNCTION reaches the helper, which takes a plain value.
  call = Prepare(*m, "pick.pick", {Integer(7)});
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_FALSE(call->basic);
  EXPECT_EQ(CallTargetText(call->target, m->Blocks()[0]), "function pick of block pick");
  outcome = RunCall(*m, *call);
  ASSERT_TRUE(outcome.result.Returned()) << FaultOf(outcome.result);
  EXPECT_EQ(outcome.result.v0, 21u);

  call = Prepare(*m, "PICK.main", {Integer(1)});
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_TRUE(call->basic);
  EXPECT_EQ(CallTargetText(call->target, m->Blocks()[0]), "function main of block pick, its entry");
}

TEST(BasicCall, ANameThatLeadsNowhereIsAUsageError) {
  auto m = PickMachine();
  ASSERT_TRUE(m);
  struct Case {
    const char* name;
    const char* says;
  };
  for (const Case& c : {Case{"nonesuch", "no loaded block has a function nonesuch"},
                        Case{"pick.nonesuch", "block pick has no function nonesuch (it has pick and main)"},
                        Case{"other.main", "no loaded block has a function other.main"}}) {
    SimResult<PreparedCall> call = Prepare(*m, c.name);
    ASSERT_FALSE(call) << c.name;
    EXPECT_EQ(call.error().kind, SimError::Kind::Usage) << c.name;
    EXPECT_EQ(call.error().message, c.says);
  }
}

TEST(BasicCall, TwoBlocksOfOneNameAreNamedWithTheirLines) {
  ListingBlock a;
  a.name = "f";
  a.line = 3;
  a.words = {kJrRa, kNop};
  ListingBlock b = a;
  b.name = "F";
  b.line = 9;
  auto made = Machine::Create(std::vector<ListingBlock>{a, b}, MachineConfig{});
  ASSERT_TRUE(made) << made.error().message;
  SimResult<PreparedCall> call = Prepare(**made, "f");
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().kind, SimError::Kind::Usage);
  EXPECT_EQ(call.error().message, "2 blocks are named f (at lines 3 and 9), which BASIC cannot tell apart");
}

// sum = a0 + a1 + a2 + a3 + the six words above the save area at 16(sp).
std::vector<std::uint32_t> SumOfTen() {
  std::vector<std::uint32_t> words = {Addu(v0, a0, a1), Addu(v0, v0, Reg(6)), Addu(v0, v0, Reg(7))};
  for (std::int32_t offset = 16; offset < 40; offset += 4) {
    words.push_back(Lw(t0, offset, sp));
    words.push_back(Addu(v0, v0, t0));
  }
  return words;
}

TEST(TenArguments, TheFifthAndLaterLieOnTheStackAboveTheSaveArea) {
  auto m = MachineOfBody("sum", SumOfTen());
  ASSERT_TRUE(m);
  std::vector<CallArg> args;
  for (int i = 0; i < 10; ++i) args.push_back(CallArg{false, std::int64_t{1} << i});
  CallResult r = m->Call(m->EntryAddress(), args);
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 1023u);  // each once, none lost
  // The slots of arguments not given hold 0, whatever the call before left there.
  args.resize(6);
  r = m->Call(m->EntryAddress(), args);
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 63u);
  args.resize(11, CallArg{false, 0});
  r = m->Call(m->EntryAddress(), args);
  EXPECT_FALSE(r.Returned());
  EXPECT_EQ(FaultOf(r), "a call takes at most 10 arguments");
}

TEST(TenArguments, BasicArgumentsOnTheStackArePointersToTheirValues) {
  // v0 = *(fifth argument), v1 = low word of *(tenth argument).
  auto m = MachineOfBody("ten", {Lw(t0, 16, sp), Lw(v0, 0, t0), Lw(t1, 36, sp), Lw(v1, 0, t1)});
  ASSERT_TRUE(m);
  std::vector<BasicValue> values;
  for (int i = 1; i <= 10; ++i) values.push_back(Integer(i * 11));
  SimResult<PreparedCall> call = Prepare(*m, "ten", values);
  ASSERT_TRUE(call) << call.error().message;
  CallOutcome outcome = RunCall(*m, *call);
  ASSERT_TRUE(outcome.result.Returned()) << FaultOf(outcome.result);
  EXPECT_EQ(outcome.result.v0, 55u);
  EXPECT_EQ(outcome.result.v1, 110u);
  EXPECT_EQ(IntegersOf(outcome.result).size(), 10u);
  values.push_back(Integer(0));
  call = Prepare(*m, "ten", values);
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().kind, SimError::Kind::Usage);
  EXPECT_EQ(call.error().message, "ten: a call takes at most 10 arguments");
}

// Writes 'A' into bytes 1 to 263 of the first argument: past a STRING's 256 bytes.
std::vector<std::uint32_t> StringOverrun() {
  return {Addiu(t0, a0, 1), Addiu(t1, a0, 264), Li(t2, 'A'), Sb(t2, 0, t0), Addiu(t0, t0, 1), Bne(t0, t1, -3), kNop};
}

TEST(ArgumentGuard, EachArgumentIsItsOwnRange) {
  auto m = MachineOfBody("overrun", StringOverrun());
  ASSERT_TRUE(m);
  BasicValue text;
  text.type = BasicType::String;
  text.text = "A";
  const CallResult r = m->Call(m->EntryAddress(), {CallArg(text), CallArg(Integer(7))});
  ASSERT_FALSE(r.Returned());
  EXPECT_EQ(FaultOf(r).rfind("store to 0x80000200, just past the end of argument 1 (a STRING of 256 bytes), at ", 0), 0u)
      << FaultOf(r);
  ASSERT_EQ(r.arguments.size(), 2u);
  EXPECT_EQ(r.arguments[1].integer, 7);  // the INTEGER after it kept

  // Within its own bytes each argument is the code's to write.
  auto inside = MachineOfBody("inside", {Li(t2, 'B'), Sb(t2, 255, a0), Sw(t2, 4, a1)});
  ASSERT_TRUE(inside);
  const CallResult ok = inside->Call(inside->EntryAddress(), {CallArg(text), CallArg(Integer(7))});
  ASSERT_TRUE(ok.Returned()) << FaultOf(ok);
  EXPECT_EQ(ok.arguments[1].integer, 7 + (std::int64_t{'B'} << 32));
}

}  // namespace
}  // namespace cfsim

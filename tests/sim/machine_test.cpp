// The emulated machine on small routines of our own (fixtures/probe.S).
#include "engine/machine.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace cfsim {
namespace {

// A block of the given words, entered at its first word and run once.
CallResult RunWords(const std::vector<std::uint32_t>& words, std::string* error = nullptr) {
  ListingBlock block;
  block.name = "hostile";
  block.words = words;
  block.functions.push_back(ListingFunction{"victim", 0, 2});
  MachineConfig config;
  config.timeLimitPs = 1'000'000'000;
  auto m = Machine::Create(block, config);
  if (!m) {
    if (error) *error = m.error().message;
    return CallResult{};
  }
  return (*m)->Call("victim", {});
}

// Every fault ends the call with what it means, where (function, address) and the instruction
// (word and disassembly); words the emulator cannot take are caught before it sees them.
TEST(MachineFaults, NamedWithTheirInstruction) {
  constexpr std::uint32_t kRet = 0x03E00008, kNop = 0;
  struct Case {
    std::vector<std::uint32_t> words;
    std::vector<std::string> says;
  };
  const std::string noFpu = "coprocessor unusable: this chip has no floating-point unit (the code was built with hard float?)";
  const Case cases[] = {
      {{kRet, 0x45000001}, {noFpu, "at 0x9D030004 in victim: 45000001 bc1f"}},  // COP1 branch in a delay slot
      {{0x46000000, kRet, kNop}, {noFpu, "at 0x9D030000 in victim: 46000000 add.s"}},
      {{0x44800000, kRet, kNop}, {noFpu, "mtc1"}},
      {{kNop, 0xC4000000, kRet, kNop}, {noFpu, "at 0x9D030004", "lwc1"}},
      {{0x0000000D, kRet, kNop}, {"breakpoint", "0000000D break"}},
      {{0x40020800, kRet, kNop}, {"no Random register", "mfc0 v0, $1"}},
      {{0x7C02103B, kRet, kNop}, {"rdhwr of the cycle counter", "rdhwr v0, hwr_cc"}},
      {{0x0000000C, kRet, kNop}, {"syscall", "0000000C syscall"}},
      {{0x00000034, kRet, kNop}, {"trap:", "teq"}},
      {{0x3C087FFF, 0x01084020, kRet, kNop}, {"integer overflow", "at 0x9D030004 in victim: 01084020 add t0, t0, t0"}},
      {{0x3C098000, 0x8D280001, kRet, kNop}, {"address error on load: 0x80000001 is not a multiple of 4", "lw t0, 1(t1)"}},
      {{0x3C098000, 0xAD280002, kRet, kNop}, {"address error on store: 0x80000002 is not a multiple of 4", "sw t0, 2(t1)"}},
      {{0x8F888010, kRet, kNop}, {"small data through $gp: the code was built without -G0", "lw t0, -32752(gp)"}},
      {{0xAF888010, kRet, kNop}, {"store to", "small data through $gp", "sw t0, -32752(gp)"}},
      {{0x3C099D01, 0x8D280000, kRet, kNop},
       {"read of 0x9D010000, which is neither a loaded block nor the interpreter's table: an absolute address into the image",
        "at 0x9D030004 in victim: 8D280000 lw t0, 0(t1)"}},
      {{0x3C099D00, 0x8D280050, kRet, kNop},
       {"read of 0x9D000050, which is neither a loaded block nor the interpreter's table",
        "(host table slot 0x50, which this host does not provide)", "lw t0, 80(t1)"}},
      {{0x3C09BD00, 0x91280015, kRet, kNop}, {"read of 0xBD000015", "slot 0x14", "lbu t0, 21(t1)"}},  // kseg1
      {{0x3C099D00, 0xAD280000, kRet, kNop}, {"store to 0x9D000000, a store into program flash", "sw t0, 0(t1)"}},
      {{0x3C099D03, 0xAD280000, kRet, kNop}, {"store to 0x9D030000, a store into program flash", "sw t0, 0(t1)"}},
      {{0x3C098002, 0x8D280000, kRet, kNop}, {"read of 0x80020000, beyond the end of RAM"}},
      {{0x3C09BFC1, 0x01200008, kNop}, {"execution went to 0xBFC10000", "from the jump at 0x9D030004 in victim: 01200008 jr t1"}},
      // The user segment is no memory of the chip, though the emulator would reach RAM there.
      {{0x8C020000, kRet, kNop},
       {"read of 0x00000000, a null pointer: the user segment 0x00000000-0x7FFFFFFF holds no memory on this chip",
        "at 0x9D030000 in victim: 8C020000 lw v0, 0(zero)"}},
      {{0xAC080040, kRet, kNop}, {"store to 0x00000040, a null pointer", "sw t0, 64(zero)"}},
      {{0x3C021234, 0xAC420010, kRet, kNop}, {"store to 0x12340010, a wild pointer: the user segment", "sw v0, 16(v0)"}},
      {{0x3C097FFF, 0x8D28FFFC, kRet, kNop}, {"read of 0x7FFEFFFC, a wild pointer"}},
      {{0x3C09C000, 0x8D280000, kRet, kNop}, {"read of 0xC0000000, which is not in kseg0 or kseg1"}},
      {{0x00000008, kNop},
       {"execution went to 0x00000000, into the user segment 0x00000000-0x7FFFFFFF, which holds no memory on this "
        "chip (a null function pointer?), from the jump at 0x9D030000 in victim: 00000008 jr zero"}},
      {{0x3C081234, 0x01000008, kNop}, {"execution went to 0x12340000, into the user segment", "(a wild function pointer?)"}},
      // A jump in a delay slot is named, not the valid jump before it.
      {{kRet, kRet, kNop},
       {"reserved instruction: a jump or branch in the delay slot of the jump or branch before it, which this chip does "
        "not allow, at 0x9D030004 in victim: 03E00008 jr ra"}},
      {{0x03E00108, kNop}, {"reserved instruction: the word is no instruction of this chip", "at 0x9D030000"}},
  };
  for (const Case& c : cases) {
    std::string error;
    CallResult r = RunWords(c.words, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_FALSE(r.Returned());
    for (const std::string& say : c.says) EXPECT_NE(FaultOf(r).find(say), std::string::npos) << FaultOf(r) << "\n  wanted: " << say;
  }
}

// A call that fails in a branch's delay slot leaves nothing behind: the next call starts at its
// own address, not at the branch's target.
TEST(MachineFaults, FailureInADelaySlotDoesNotLeakIntoTheNextCall) {
  ListingBlock block;
  block.name = "pair";
  block.words = {0x10000003, 0x0000000C, 0x00000000, 0x00000000,  // victim: b +3 with a syscall in its slot
                 0x03E00008, 0x24020007};                         // seven: return 7
  block.functions = {ListingFunction{"victim", 0, 2}, ListingFunction{"seven", 4, 3}};
  auto made = Machine::Create(block, MachineConfig{});
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Machine> m = std::move(*made);
  for (int round = 0; round < 2; ++round) {
    CallResult r = m->Call("victim", {});
    EXPECT_NE(FaultOf(r).find("syscall"), std::string::npos) << FaultOf(r);
    r = m->Call("seven", {});
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 7u);
    EXPECT_EQ(r.instructions, 2u);
  }
}

// A call that faults inside a straight run of words has run the words up to the faulting one,
// not the whole run the emulator translated at once: its count and its time end there.
TEST(MachineFaults, AFaultEndsTheCountAndTheTimeAtItsInstruction) {
  constexpr std::uint32_t kRet = 0x03E00008, kNop = 0, kLoadNull = 0x8C020000;  // lw v0, 0(zero)
  for (std::size_t before : {0u, 1u, 5u}) {
    std::vector<std::uint32_t> words(before, kNop);
    words.push_back(kLoadNull);
    words.insert(words.end(), 10, kNop);
    words.push_back(kRet);
    words.push_back(kNop);
    const CallResult r = RunWords(words);
    ASSERT_FALSE(r.Returned());
    EXPECT_NE(FaultOf(r).find("null pointer"), std::string::npos) << FaultOf(r);
    EXPECT_EQ(r.instructions, before + 1);
    EXPECT_EQ(r.endPs - r.startPs, (before + 1) * 25'000u);  // one cycle each at 40 MHz
  }
}

// Two calls of one machine, the first of which fails, run the same with waits skipped as with
// every instruction. A wait is not skipped where the CPU leaves it otherwise than its words
// suggest: towards a word the CPU refuses (a jr with a hint the chip does not have, after a
// bltzal that set ra to the loop's start), or where its read of Count is the delay slot of a
// jalr whose must-be-zero field is set, which the CPU runs as a jump all the same.
TEST(MachineFaults, SkippedWaitsAgreeWithEveryInstructionAfterAFailedCall) {
  struct Case {
    std::vector<std::uint32_t> words;
    const char* fault;
  };
  const Case cases[] = {
      {{0x3C109D00, 0x04104799, 0x8E190020, 0x0640F809, 0x24040005, 0x10800005, 0x00000000, 0x40024800,
        0x0044102B, 0x1440FFF9, 0x00000000, 0x03E00108, 0x00000000},
       "reserved instruction"},
      {{0x40024800, 0x00442009, 0x40024800, 0x0044102B, 0x1440FFFD, 0x00000000, 0x03E00008, 0x00000001},
       "user segment"},
  };
  for (const Case& c : cases) {
    ListingBlock block;
    block.name = "poll";
    block.words = c.words;
    std::string runs[2];
    for (bool skip : {false, true}) {
      MachineConfig config;
      config.skipWaits = skip;
      auto m = Machine::Create(block, config);
      ASSERT_TRUE(m) << m.error().message;
      for (int call = 0; call < 2; ++call) {
        const CallResult r = (*m)->Call((*m)->EntryAddress(), {CallArg{true, 5}});
        EXPECT_NE(FaultOf(r).find(c.fault), std::string::npos) << FaultOf(r);
        runs[skip] += std::to_string(r.instructions) + " " + std::to_string(r.startPs) + ".." +
                      std::to_string(r.endPs) + " " + FaultOf(r) + "\n";
      }
    }
    EXPECT_EQ(runs[1], runs[0]);
  }
}

// A loop that toggles the clock line forever ends at the instruction budget with its records
// capped; every edge still reaches the waveform's sink, and the counts add up.
TEST(MachineFaults, RunawayLoopKeepsItsRecordsBounded) {
  ListingBlock block;
  block.name = "toggle";
  block.words = {0x3C109D00,                          // lui s0, 0x9d00
                 0x8E19001C, 0x24040005, 0x0320F809, 0x2405FFFD,  // PinDrive(5, -3)
                 0x8E19001C, 0x24040005, 0x0320F809, 0x2405FFFE,  // PinDrive(5, -2)
                 0x1000FFF7, 0x00000000};             // b back to the first lw
  MachineConfig config;
  config.maxRecords = 1000;
  config.maxInstructions = 200'000;
  auto made = Machine::Create(block, config);
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Machine> m = std::move(*made);
  m->SetOptionByte(kOptionLcdCd, 5);
  m->SetOptionByte(kOptionLcdReset, 6);
  std::uint64_t sunk = 0;
  m->GetBoard().SetEdgeSink([&](const BusEdge&) { ++sunk; });
  for (int round = 0; round < 2; ++round) {
    const std::uint64_t servicesBefore = m->GetBoard().ServiceCount();
    const std::size_t edgesBefore = m->GetBoard().Edges().size();
    const std::uint64_t sunkBefore = sunk;
    CallResult r = m->Call("toggle", {});
    EXPECT_FALSE(r.Returned());
    EXPECT_NE(FaultOf(r).find("no return within 200000 instructions, the budget of a call (endless loop? "
                              "--max-instructions raises it)"),
              std::string::npos)
        << FaultOf(r);
    EXPECT_TRUE(r.ranOut);
    EXPECT_LE(r.instructions, config.maxInstructions + 16);
    const Board& b = m->GetBoard();
    EXPECT_EQ(b.Services().size() - r.firstService, config.maxRecords);
    EXPECT_EQ(b.Edges().size() - edgesBefore, config.maxRecords);
    EXPECT_EQ(config.maxRecords + r.leftOut.services, b.ServiceCount() - servicesBefore);
    EXPECT_EQ(config.maxRecords + r.leftOut.edges, sunk - sunkBefore);
    EXPECT_GT(r.leftOut.edges, 10'000u);
  }
}

#ifdef PROBE_MERGE
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto read = ReadListingFile(PROBE_MERGE);
    ASSERT_TRUE(read) << read.error().message;
    listing_ = std::move(*read);
    ASSERT_EQ(listing_.blocks.size(), 1u);
  }
  std::unique_ptr<Machine> Make(MachineConfig config = {}) {
    auto made = Machine::Create(listing_.blocks[0], config);
    EXPECT_TRUE(made) << made.error().message;
    return made ? std::move(*made) : nullptr;
  }
  Listing listing_;
};

TEST_F(ProbeTest, CoreTimerReadsAndWritesAlsoInDelaySlots) {
  for (std::uint32_t load : {0x9D000100u, 0x9D041234u, 0x9D07FC00u}) {
    MachineConfig config;
    config.loadAddress = load;
    auto m = Make(config);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->CountAccessCount(), 17u);
    // Count advances once every two instructions: written at instruction 0, read at 2 and 4
    // (the second read sits in a branch delay slot).
    CallResult r = m->Call("count_pair", {CallArg{false, 1000}});
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 1001u);
    EXPECT_EQ(r.v1, 1002u);
    // Written in a delay slot (instruction 1), read four instructions later.
    r = m->Call("count_slot_write", {CallArg{false, 0xFFFFFFF0}});
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 0xFFFFFFF2u);
  }
}

TEST_F(ProbeTest, ServiceCallsCostTheirCyclesAndAreRecorded) {
  MachineConfig cheap;
  cheap.serviceCycles = 0;
  MachineConfig dear;
  dear.serviceCycles = 100;
  auto a = Make(cheap);
  auto b = Make(dear);
  CallResult ra = a->Call("level_ticks", {CallArg{false, 9}});
  CallResult rb = b->Call("level_ticks", {CallArg{false, 9}});
  ASSERT_TRUE(ra.Returned() && rb.Returned()) << FaultOf(ra) << FaultOf(rb);
  EXPECT_EQ(rb.v0 - ra.v0, 50u);  // 100 cycles are 50 ticks
  ASSERT_EQ(b->GetBoard().Services().size(), 1u);
  const ServiceCall& s = b->GetBoard().Services()[0];
  EXPECT_EQ(s.service, HostService::PinLevel);
  EXPECT_EQ(s.args[0], 9);
  EXPECT_EQ(s.result, 1);
  EXPECT_GT(s.timePs, rb.startPs);
  EXPECT_LT(s.timePs, rb.endPs);
  ASSERT_EQ(b->GetBoard().Notes().size(), 1u);
  EXPECT_EQ(b->GetBoard().Notes()[0].text, "pin 9 read before it was set up");
}

TEST_F(ProbeTest, ArgumentStylesAndResultWidths) {
  auto m = Make();
  CallResult r = m->Call("add4", {CallArg{false, 1}, CallArg{false, 20}, CallArg{false, 300}, CallArg{false, -4000}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(static_cast<std::int32_t>(r.v0), -3679);

  // BASIC integers: pointers to 64-bit values in RAM; the function may change them.
  r = m->Call("wide_add", {CallArg{true, 0x00000001FFFFFFFFLL}, CallArg{true, 1}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.Result64(), 0x0000000200000000LL);
  const std::vector<std::int64_t> integers = IntegersOf(r);
  ASSERT_EQ(integers.size(), 2u);
  EXPECT_EQ(integers[0], 0x0000000200000000LL);
  EXPECT_EQ(integers[1], 1);

  // The block's name calls its entry, main.
  r = m->Call("probe", {CallArg{true, 3}, CallArg{true, 4}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.Result64(), 0x1122334455667788LL);
  EXPECT_EQ(m->EntryAddress(), *m->FunctionAddress("main"));

  EXPECT_FALSE(m->Call("nonesuch", {}).Returned());
  EXPECT_FALSE(m->Call("add4", std::vector<CallArg>(11)).Returned());
}

TEST_F(ProbeTest, FaultsEndTheCallWithAClearError) {
  struct Case {
    const char* function;
    std::int64_t arg;
    const char* says;
  };
  const Case cases[] = {
      {"call_slot", 0x14, "host table slot 0x14"},
      {"call_slot", 0x90, "host data"},
      {"jump_to", 0x9D000400, "outside the loaded block"},
      {"jump_to", 0x80001000, "outside the loaded block"},
      {"jump_to", 0x9D000102, "address error"},
      {"spin", 0, "time limit"},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.timeLimitPs = 1'000'000'000;  // 1 ms
    auto m = Make(config);
    CallResult r = m->Call(c.function, {CallArg{false, c.arg}});
    EXPECT_FALSE(r.Returned()) << c.function << " " << c.arg;
    EXPECT_NE(FaultOf(r).find(c.says), std::string::npos) << FaultOf(r);
    // The machine stays usable after a failed call.
    CallResult again = m->Call("add4", {CallArg{false, 2}, CallArg{false, 3}});
    EXPECT_TRUE(again.Returned()) << FaultOf(again);
    EXPECT_EQ(again.v0, 5u);
  }
  MachineConfig config;
  config.timeLimitPs = 1'000'000'000;
  auto m = Make(config);
  CallResult r = m->Call("spin", {});
  EXPECT_NE(FaultOf(r).find("no return within the time limit of 1.000 ms of simulated time (endless loop? "
                            "--time-limit raises it)"),
            std::string::npos)
      << FaultOf(r);
  EXPECT_TRUE(r.ranOut);
  EXPECT_GE(r.endPs - r.startPs, config.timeLimitPs);
  EXPECT_LT(r.endPs - r.startPs, config.timeLimitPs + 1'000'000);
}

TEST_F(ProbeTest, LoadAddressMustBeAlignedAndInFlashClearOfTheTable) {
  for (std::uint32_t load : {0x9D000000u, 0x9D0000FCu, 0x9D000102u, 0x9D080000u - 16u, 0xA0000000u, 0x1D001000u}) {
    MachineConfig config;
    config.loadAddress = load;
    auto made = Machine::Create(listing_.blocks[0], config);
    EXPECT_FALSE(made) << std::hex << load;
  }
}

TEST_F(ProbeTest, SameCallsGiveTheSameTrace) {
  auto run = [&]() {
    auto m = Make();
    std::vector<std::uint64_t> trace;
    for (int i = 0; i < 2; ++i) {
      CallResult r = m->Call("level_ticks", {CallArg{false, 5}});
      trace.push_back(r.v0);
      trace.push_back(r.endPs - r.startPs);
      trace.push_back(r.instructions);
    }
    for (const ServiceCall& s : m->GetBoard().Services()) trace.push_back(s.timePs);
    return trace;
  };
  const std::vector<std::uint64_t> first = run();
  EXPECT_EQ(first, run());
  EXPECT_EQ(first[0], first[3]);  // the second call of a machine repeats the first
  EXPECT_EQ(first[1], first[4]);
}

// Waits of several shapes give the same results, times, instruction counts and host calls
// whether they are skipped or run instruction by instruction; only waits with a store are run.
TEST_F(ProbeTest, TimerWaitsSkippedExactly) {
  struct Case {
    const char* function;
    std::int64_t a, b;
    bool skippable;
  };
  const Case cases[] = {
      {"wait_since", 5, 100'000, true},
      {"wait_since", 0xFFFFFF00, 1000, true},  // across the wrap of Count
      {"wait_signed", 0, 5000, true},
      {"wait_signed", 0x80000000, 0x80001000, true},
      {"wait_equal", 0, 1000, true},
      {"wait_equal", 0, 1001, true},  // stepped over: runs into the time limit
      {"wait_store", 0, 2000, false},
      {"wait_level", 9, 3000, true},
  };
  for (const Case& c : cases) {
    std::string records[2];
    for (bool skip : {false, true}) {
      MachineConfig config;
      config.timeLimitPs = 1'000'000'000;  // 1 ms
      config.skipWaits = skip;
      config.serviceCycles = 37;
      auto m = Make(config);
      std::string& out = records[skip];
      for (int round = 0; round < 2; ++round) {
        CallResult r = m->Call(c.function, {CallArg{false, c.a}, CallArg{false, c.b}});
        out += std::to_string(r.v0) + " " + std::to_string(r.startPs) + ".." + std::to_string(r.endPs) + " " +
               std::to_string(r.instructions) + " [" + FaultOf(r) + "]\n";
      }
      for (const ServiceCall& s : m->GetBoard().Services())
        out += std::to_string(s.timePs) + " " + std::to_string(s.lastTimePs) + " " + std::to_string(s.repeat) + "\n";
      for (const BoardNote& n : m->GetBoard().Notes()) out += n.text + "\n";
      EXPECT_EQ(m->SkippedInstructions() > 0, skip && c.skippable) << c.function << " " << c.b;
    }
    EXPECT_EQ(records[0], records[1]) << c.function << " " << c.b;
  }
}

TEST(ProbeJoin, EachBlockStandsAloneAtItsOwnEntry) {
  auto join = ReadListingFile(PROBE_JOIN);
  ASSERT_TRUE(join.has_value()) << join.error().message;
  const ListingBlock* add4 = FindBlock(join->blocks, "add4");
  ASSERT_NE(add4, nullptr);
  EXPECT_EQ(FindBlock(join->blocks, "main"), nullptr);
  auto made = Machine::Create(*add4, MachineConfig{});
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Machine> m = std::move(*made);
  CallResult r = m->Call("add4", {CallArg{false, 1}, CallArg{false, 2}, CallArg{false, 3}, CallArg{false, 4}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 10u);
}

TEST(ProbeJoin, EveryBlockLoadsAtItsOwnAddress) {
  auto join = ReadListingFile(PROBE_JOIN);
  ASSERT_TRUE(join.has_value()) << join.error().message;
  ASSERT_GT(join->blocks.size(), 2u);
  MachineConfig config;
  config.loadAddress = 0x9D001004;
  auto made = Machine::Create(join->blocks, config);
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Machine> m = std::move(*made);
  EXPECT_EQ(m->Place(0).start, config.loadAddress);
  for (std::size_t b = 0; b < join->blocks.size(); ++b) {
    const BlockPlace& p = m->Place(b);
    EXPECT_EQ(p.end - p.start, join->blocks[b].words.size() * 4);
    if (b > 0) {
      EXPECT_GE(p.start, m->Place(b - 1).end + kBlockGap);
    }
    EXPECT_EQ(m->FunctionAddress(join->blocks[b].name), p.entry);
    EXPECT_TRUE(m->IsBlockEntry(p.entry));
    EXPECT_EQ(m->BlockAt(p.end - 4), b);
  }
  EXPECT_FALSE(m->BlockAt(m->Place(0).end + 4));
  CallResult r = m->Call("add4", {CallArg{false, 1}, CallArg{false, 2}, CallArg{false, 3}, CallArg{false, 4}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 10u);
  r = m->Call("wide_add", {CallArg{true, 5}, CallArg{true, 6}});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.Result64(), 11);

  // A listing that does not fit in program flash is refused.
  config.loadAddress = kFlashBase + kFlashSize - static_cast<std::uint32_t>(join->blocks[0].words.size() * 4);
  auto refused = Machine::Create(join->blocks, config);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("does not fit in program flash"), std::string::npos) << refused.error().message;
}
#else
TEST(ProbeTest, NeedsTheCrossAssembler) { GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: no probe routines"; }
#endif

}  // namespace
}  // namespace cfsim

// The counts behind cfsim --profile and --coverage, on code of a few words with records written
// by hand: what ran, the calls with what they cost in all (through a tail call too), where lines
// are entered, and a call that fails half-way through a block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/code_map.h"
#include "reports/coverage.h"
#include "reports/execution_tally.h"
#include "reports/profile.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

namespace dbg = cfconv::debuginfo;
using namespace mipsword;

constexpr std::uint32_t kImageText = 0x9D000000;

constexpr std::uint32_t Bal(std::int32_t words) { return Imm(0x01, 0, 0x11, words); }
constexpr std::uint32_t B(std::int32_t words) { return Beq(zero, zero, words); }

// A function of the records: its name, its words [first, end) and the line of its definition.
struct Piece {
  std::string name;
  std::uint32_t first, end, line;
};

// Records for code at the image's text: the functions, and a row (a statement's start) for each
// (word, line).
dbg::DebugInfo Records(const std::vector<Piece>& functions, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rows,
                       std::uint32_t words) {
  dbg::DebugInfo info;
  info.files.push_back({"/src/t.c", "t.c"});
  for (const Piece& p : functions) {
    dbg::FunctionRecord f;
    f.name = p.name;
    f.ranges.push_back({kImageText + p.first * 4, kImageText + p.end * 4});
    f.entry = kImageText + p.first * 4;
    f.declared = {0, p.line, 0};
    info.functions.push_back(f);
  }
  for (auto [word, line] : rows) info.lines.push_back({kImageText + word * 4, {0, line, 0}, true, false});
  info.lines.push_back({kImageText + words * 4, {}, false, true});
  return info;
}

struct Counted {
  CallResult result;
  std::string profile;
  std::string coverage;
};

// Runs the code's first word as a call with the counts attached.
Counted RunCounted(const std::vector<std::uint32_t>& words, const dbg::DebugInfo& info) {
  auto m = MachineOfWords("t", words);
  if (m == nullptr) return {};
  ImageAddresses addresses;
  addresses.blocks.push_back({m->Place(0).start, m->Place(0).end, kImageText});
  const CodeMap map = CodeMap::Build(*m, info, addresses);
  ExecutionTally tally(map);
  m->AttachObserver(&tally);
  Counted c;
  c.result = m->Call(m->EntryAddress(), {});
  c.profile = CallgrindProfile(tally, ProfileHeader{"test", "test", m->CpuClock()});
  c.coverage = LcovTracefile(tally, "");
  return c;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ExecutionTally, LoopCallsCountedWithWhatTheyCost) {
  const std::vector<std::uint32_t> words = {
      Addiu(sp, sp, -8), Sw(ra, 4, sp), Li(s0, 3),  // 0-2   line 10, 11
      Bal(8), kNop,                                  // 3-4   line 12: leaf
      Addiu(s0, s0, -1), Bne(s0, zero, -4), kNop,    // 5-7   line 13: back to 3
      Lw(ra, 4, sp), Addiu(sp, sp, 8), kJrRa, kNop,  // 8-11  line 14
      Addiu(v0, v0, 1), kJrRa, kNop,                 // 12-14 line 20: leaf
  };
  const auto info = Records({{"main", 0, 12, 9}, {"leaf", 12, 15, 19}},
                            {{0, 10}, {2, 11}, {3, 12}, {5, 13}, {8, 14}, {12, 20}}, 15);
  const Counted c = RunCounted(words, info);
  ASSERT_TRUE(c.result.Returned()) << FaultOf(c.result);
  ASSERT_EQ(c.result.instructions, 31u);  // 22 of main, 3 turns of leaf's 3
  // At 40 MHz an instruction is 25 ns.
  EXPECT_TRUE(Has(c.profile, "summary: 31 775\n")) << c.profile;
  EXPECT_TRUE(Has(c.profile, "fn=main\n")) << c.profile;
  EXPECT_TRUE(Has(c.profile, "cfn=leaf\ncalls=3 20\n12 9 225\n")) << c.profile;
  EXPECT_TRUE(Has(c.profile, "fn=leaf\n20 9 225\n")) << c.profile;
  EXPECT_TRUE(Has(c.profile, "\n13 9 225\n")) << c.profile;  // 3 words 3 times
  for (const char* line : {"DA:10,1\n", "DA:11,1\n", "DA:12,3\n", "DA:13,3\n", "DA:14,1\n", "DA:20,3\n",
                           "FN:9,main\n", "FNDA:1,main\n", "FNDA:3,leaf\n", "FNH:2\n", "LH:6\n"})
    EXPECT_TRUE(Has(c.coverage, line)) << line << c.coverage;
}

TEST(ExecutionTally, TailCallReturnsToTheFirstCaller) {
  const std::vector<std::uint32_t> words = {
      Move(s0, ra), Bal(4), kNop,      // 0-2  main calls mid
      Move(ra, s0), kJrRa, kNop,       // 3-5
      Li(v0, 1), B(1), kNop,           // 6-8  mid goes on into leaf (a branch: no call)
      Addiu(v0, v0, 1), kJrRa, kNop,   // 9-11 leaf returns to main
  };
  const auto info = Records({{"main", 0, 6, 1}, {"mid", 6, 9, 5}, {"leaf", 9, 12, 8}},
                            {{0, 2}, {3, 3}, {6, 6}, {9, 9}}, 12);
  const Counted c = RunCounted(words, info);
  ASSERT_TRUE(c.result.Returned()) << FaultOf(c.result);
  ASSERT_EQ(c.result.instructions, 12u);
  EXPECT_TRUE(Has(c.profile, "cfn=mid\ncalls=1 6\n2 6 150\n")) << c.profile;  // mid and leaf
  EXPECT_FALSE(Has(c.profile, "cfn=leaf")) << c.profile;
  EXPECT_TRUE(Has(c.coverage, "FNDA:0,leaf\n")) << c.coverage;  // jumped to, never called
  EXPECT_TRUE(Has(c.coverage, "DA:9,1\n")) << c.coverage;
}

TEST(ExecutionTally, FailedCallCountsTheWordsThatRan) {
  // The store to address 0 faults: the words after it in its block never ran.
  const std::vector<std::uint32_t> words = {Li(v0, 1), Sw(v0, 0, zero), Li(v0, 2), Li(v0, 3), kJrRa, kNop};
  const auto info = Records({{"main", 0, 6, 1}}, {{0, 2}, {2, 3}}, 6);
  const Counted c = RunCounted(words, info);
  ASSERT_FALSE(c.result.Returned());
  EXPECT_EQ(c.result.instructions, 2u);
  EXPECT_TRUE(Has(c.profile, "summary: 2 50\n")) << c.profile;
  EXPECT_TRUE(Has(c.coverage, "DA:2,1\nDA:3,0\n")) << c.coverage;
}

TEST(ExecutionTally, LinksThatNeverReturnKeepTheCountsWhole) {
  // A bal used as a jump, round and round: every turn links, none returns, till the budget ends it.
  const std::vector<std::uint32_t> words = {Bal(2), kNop, kNop, B(-4), kNop};
  const auto info = Records({{"main", 0, 5, 1}}, {{0, 2}, {2, 3}}, 5);
  MachineConfig config;
  config.maxInstructions = 2'000'000;
  auto m = MachineOfWords("t", words, config);
  ASSERT_NE(m, nullptr);
  ImageAddresses addresses;
  addresses.blocks.push_back({m->Place(0).start, m->Place(0).end, kImageText});
  const CodeMap map = CodeMap::Build(*m, info, addresses);
  ExecutionTally tally(map);
  m->AttachObserver(&tally);
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_FALSE(r.Returned());
  const ExecutionTally::Counts counts = tally.Totals();
  EXPECT_EQ(counts.instructions, r.instructions);
  EXPECT_TRUE(Has(LcovTracefile(tally, ""), "DA:2,")) << LcovTracefile(tally, "");
}

}  // namespace
}  // namespace cfsim

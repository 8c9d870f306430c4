// The CFunction check on hand-made input: short instruction sequences whose findings are
// known, for the rules the compiled fixtures do not reach on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cfunction_check.h"
#include "check_words.h"
#include "types.h"

namespace cfconv {
namespace {

using namespace check_words;

// One row of the table: instruction words laid out from textAddress and the findings they must
// give. The defaults describe a Merge of one function f at kText, without objects or extra
// sections, so a row stops after the last field it changes.
struct Case {
  const char* name;
  std::vector<std::uint32_t> words;
  // Counted in words from textAddress, delay slots included. Two findings on one word would need
  // its index twice, since the test compares the whole list.
  std::vector<int> expected;  // word indexes with a finding, ascending
  const char* mention = "";   // text some finding's message must hold
  ConversionMode mode = ConversionMode::Merge;
  // When two entries share an address, the last owns the words: with main after h, Join leaves the
  // jr v0 at word 3 unreported; with h after main it is reported.
  std::vector<CodeSymbol> functions = {{kText, 0, "f"}};
  std::vector<CodeSymbol> objects = {};
  std::vector<ImageSection> sections = {};
  // A row that moves the text must give its functions there too. At 9D3FFFF8 word 2 lies at
  // 9D400000, so a JAL to it stays inside the four-word text yet leaves the 4 MiB that start at
  // 9D000000.
  std::uint32_t textAddress = kText;
};

// The rows set code that must be reported beside similar code that must not. Many depend on
// following a register's value: in the row on saved registers, v0 and s0 both hold A0000000 before
// the call. Afterwards v0 counts as unknown, so the load through it at word 4 is silent, while the
// load through s0 at word 5 reaches A0000004 in .data.
std::vector<Case> Cases() {
  const ImageSection data{".data", 0xA0000000, 0x100, true, false};
  // Covers 9D000010 to 9D00001F, so a word load at offset 16 from 9D000000, which would otherwise
  // read as a call table load, falls on its first word.
  const ImageSection rodataNear{".rodata", 0x9D000010, 0x10, true, false};
  return {
      {"call table loads are never findings",
       {Lui(s0, 0x9D00), Lw(v0, 28, s0), Jalr(v0), kNop, Lw(v1, 0x90, s0), Jr(ra), kNop}, {}},
      {"a store into the call table is one",
       {Lui(v0, 0x9D00), Sw(a0, 16, v0), Jr(ra), kNop}, {1}, "call table"},
      {"a byte load from the call table's address is one",
       {Lui(v0, 0x9D00), Lb(v0, 4, v0), Jr(ra), kNop}, {1}, "listing's own .text"},
      {"a word load inside .rodata is not taken for the table",
       {Lui(v0, 0x9D00), Lw(v0, 16, v0), Jr(ra), kNop}, {1}, ".rodata", ConversionMode::Merge,
       {{kText, 0, "f"}}, {}, {rodataNear}},
      {"a slot load past a small text is still the table",
       {Lui(v0, 0x9D00), Lw(v0, 0x90, v0), Jalr(v0), kNop, Jr(ra), kNop}, {}, "",
       ConversionMode::Merge, {{kText, 0, "f"}}, {},
       {{".MIPS.abiflags", 0x9D000080, 0x18, true, false}, {".reginfo", 0x9D000098, 0x18, true, false}}},
      {"lui and load apart, the lui named",
       {Lui(a1, 0xA000), Addiu(sp, sp, -8), Addu(a2, a0, zero), Lw(v0, 8, a1), Jr(ra), kNop},
       {3}, "with the lui at 9D000000", ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"an address formed with ori",
       {Lui(a0, 0xA000), Ori(a0, a0, 0x10), Lw(v0, 0, a0), Jr(ra), kNop}, {1}, ".data",
       ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"constants and peripheral registers are not the image",
       {Lui(v0, 0x1234), Ori(v0, v0, 0x5678), Lui(v1, 0xBF88), Sw(v0, 0x6134, v1), Jr(ra), kNop},
       {}, "", ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"an unknown index added: data is still named",
       {Lui(v0, 0xA000), Addu(v0, v0, a0), Lw(v0, 16, v0), Lui(v1, 0x9D00), Addu(v1, v1, a0),
        Lb(v1, 1, v1), Jr(ra), kNop},
       {2}, ".data", ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"values end at a return and its delay slot",
       {Lui(v0, 0xA000), Jr(ra), kNop, Lw(v1, 0, v0), Jr(ra), kNop}, {}, "",
       ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"a call keeps the saved registers only",
       {Lui(v0, 0xA000), Lui(s0, 0xA000), Jal(kText), kNop, Lw(a0, 0, v0), Lw(a1, 4, s0), Jr(ra),
        kNop},
       {5}, ".data", ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"an overwritten register",
       {Lui(v0, 0xA000), Addu(v0, a0, a1), Lw(v1, 0, v0), Jr(ra), kNop}, {}, "",
       ConversionMode::Merge, {{kText, 0, "f"}}, {}, {data}},
      {"$gp as a base",
       {Addiu(a0, gp, -32760), Lw(v0, 8, gp), Jr(ra), kNop}, {0, 1}, "-G0 -mno-gpopt"},
      {"returns and register calls are fine, other jumps through registers are not",
       {Jalr(t9), kNop, Jr(v0), kNop, Jr(ra), kNop}, {2}, "-fno-jump-tables"},
      {"words that stop the chip",
       {kBreak, kReserved, kMtc1, Jr(ra), kNop}, {0, 1, 2}, "-msoft-float"},
      {"system calls, traps and coprocessor 2 words stop it too",
       {kSyscall, Teq(a0, zero), kMtc2, Jr(ra), kNop}, {0, 1, 2}, "-mno-check-zero-division"},
      {"a tail call's absolute jump",
       {J(kText + 8), kNop, Jr(ra), kNop}, {0}, "-fno-optimize-sibling-calls"},
      {"a JAL into the text outside program flash's 4 MiB",
       {Jal(0x9D400000), kNop, Jr(ra), kNop}, {0}, "absolute JAL that the listing cannot rewrite",
       ConversionMode::Merge, {{0x9D3FFFF8, 0, "f"}}, {}, {}, 0x9D3FFFF8},
      {"$gp set up from $t9 reaches the global offset table",
       {Lui(gp, 0x0002), Addiu(gp, gp, 0x1234), Addu(gp, gp, t9), Lw(v0, 16, gp), Jr(ra), kNop}, {3},
       "-mno-abicalls -fno-pic"},
      {"object words are not decoded",
       {Jr(ra), kNop, kBreak, kReserved, Jalr(t9), kNop}, {}, "", ConversionMode::Merge,
       {{kText, 0, "f"}}, {{kText + 8, 8, "table"}}},
      {"a call outside the text",
       {Jal(0x9D07F000), kNop, Jr(ra), kNop}, {0}, "not part of the listing"},
      {"Merge: a branch into main is fine",
       {B(0, 3), kNop, Jr(ra), Jr(ra), kNop}, {}, "", ConversionMode::Merge,
       {{kText, 0, "f"}, {kText + 12, 0, "main"}}},
      {"Join: a branch into main's left-out words",
       {B(0, 3), kNop, Jr(ra), Jr(ra), kNop}, {0}, "main's words", ConversionMode::Join,
       {{kText, 0, "f"}, {kText + 12, 0, "main"}}},
      {"Join: a branch within the block and main's own words are fine",
       {B(0, 2), kNop, Jr(ra), kNop, Jr(v0), kNop}, {}, "", ConversionMode::Join,
       {{kText, 0, "f"}, {kText + 16, 0, "main"}}},
      {"Join: words ahead of the first function, once",
       {kNop, kNop, Jal(kText), kNop, Jr(ra), kNop}, {0, 2}, "come before the first function",
       ConversionMode::Join, {{kText + 8, 0, "g"}}},
      {"Merge: words ahead of the first function are part of the block",
       {kNop, kNop, Jal(kText), kNop, Jr(ra), kNop}, {}, "", ConversionMode::Merge,
       {{kText + 8, 0, "g"}}},
      {"rows at one address: the last one owns the words",
       {B(0, 3), kNop, Jr(ra), Jr(v0), kNop}, {0}, "main's words", ConversionMode::Join,
       {{kText, 0, "f"}, {kText + 12, 0, "h"}, {kText + 12, 0, "main"}}},
      {"rows at one address, the other way round",
       {B(0, 3), kNop, Jr(ra), Jr(v0), kNop}, {0, 3}, "another block", ConversionMode::Join,
       {{kText, 0, "f"}, {kText + 12, 0, "main"}, {kText + 12, 0, "h"}}},
  };
}

TEST(CFunctionCheck, FindsWhatCannotRunElsewhere) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = BytesOf(c.words);
    const CheckInput input = InputOf(bytes, c.textAddress, c.mode, c.functions, c.objects, c.sections);
    const auto findings = CheckCFunction(input);
    std::vector<int> found;
    bool mentioned = *c.mention == '\0';
    for (const CheckFinding& f : findings) {
      // Turns the address back into a word index: 12 bytes past textAddress is index 3.
      found.push_back(static_cast<int>((f.address - c.textAddress) / 4));
      mentioned = mentioned || f.message.find(c.mention) != std::string::npos;
      EXPECT_FALSE(f.instruction.empty());
    }
    EXPECT_EQ(found, c.expected);
    EXPECT_TRUE(mentioned) << "no finding mentions \"" << c.mention << "\"";
  }
}

// A target is named by the symbol at or below it: the name the programmer wrote before the
// assembler's (".pic.x" leads into x), with the offset into a symbol with a size, and no name
// past the end of one.
TEST(CFunctionCheck, NamesTargetsAsTheProgrammerWroteThem) {
  struct Target {
    std::uint32_t address;
    const char* named;
  };
  // big starts at 9D100100 with size 0x40, so 9D100110 is big+0x10. point has size 0, so 9D100204,
  // four bytes past it, gets no name, and neither does 9D0FFFF0, which lies below all the labels.
  // The comma and blank after each address make sure that the number ends there.
  const Target targets[] = {
      {0x9D100000, "calls alpha at 9D100000, "},  {0x9D100110, "calls big+0x10 at 9D100110, "},
      {0x9D100204, "calls 9D100204, "},           {0x9D100300, "calls .L.local at 9D100300, "},
      {0x9D100400, "calls beta at 9D100400, "},   {0x9D0FFFF0, "calls 9D0FFFF0, "},
      {0x9D100500, "calls gamma at 9D100500, "},
  };
  std::vector<std::uint8_t> bytes;
  auto add = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  };
  // Each call is followed by its delay slot, so the call to targets[i] is word 2 * i and the
  // findings come in the order of targets.
  for (const Target& t : targets) {
    add(Jal(t.address));
    add(kNop);
  }
  add(Jr(ra));
  add(kNop);
  CheckInput input;
  input.textAddress = kText;
  input.text = bytes;
  input.sections = {{".text", kText, static_cast<std::uint32_t>(bytes.size()), true, true}};
  input.functions = {{kText, 0, "f"}};
  // The assembler's name stands ahead of the programmer's at 9D100000, so taking the first match
  // would give the wrong one. At 9D100400 there is only .pic.beta, and beta must be derived from
  // it.
  input.labels = {{0x9D100000, 0, ".pic.alpha"}, {0x9D100000, 0, "alpha"},  {0x9D100100, 0x40, "big"},
                  {0x9D100200, 0, "point"},      {0x9D100300, 0, ".L.local"}, {0x9D100400, 0, ".pic.beta"}};
  // gamma can be found only through this callback, as labels holds nothing at 9D100500. It must
  // win over .gamma at the same address.
  input.readLabels = [] { return std::vector<CodeSymbol>{{0x9D100500, 4, "gamma"}, {0x9D100500, 0, ".gamma"}}; };
  // In one range the names are found for all the messages at once; in several, range by range.
  for (const CheckSplit split : {CheckSplit{1}, CheckSplit{8, 8}}) {
    SCOPED_TRACE(testing::Message() << split.ranges << " ranges");
    const auto findings = CheckCFunction(input, kShownFindings, split).findings;
    ASSERT_EQ(findings.size(), std::size(targets));
    for (std::size_t i = 0; i < findings.size(); ++i)
      EXPECT_EQ(findings[i].message.substr(0, std::string(targets[i].named).size()), targets[i].named) << i;
  }
}

TEST(CFunctionCheck, NoTextNoFindings) {
  CheckInput input;
  input.textAddress = kText;
  EXPECT_TRUE(CheckCFunction(input).empty());
  const std::uint8_t partial[] = {0x0D, 0x00, 0x00};  // a break's first three bytes
  // Three bytes make no whole word, so the start of a break must not be reported.
  input.text = partial;
  EXPECT_TRUE(CheckCFunction(input).empty());
}

// A large text of random words mixed with the words that begin, complete and use followed
// values, many function starts (some at one address), object symbols across some of them and
// words ahead of the first: however it is cut, the check finds what the one pass finds.
struct RandomText {
  std::vector<std::uint8_t> bytes;
  CheckInput input;
};

// With `longFunctions` the text is two functions, the second main: its ranges are cut
// inside them, where values are followed.
RandomText MakeRandomText(std::uint32_t words, ConversionMode mode, bool longFunctions = false) {
  // The fixed seed gives the same text on each run, so a failure can be repeated. The draws share
  // one generator: adding or moving one changes what comes after it.
  std::mt19937 random(13);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  // The lui words start addresses in .data, in .rodata and at the call table; the others load and
  // store through registers, alter or copy them, jump, use $gp or stop the chip.
  const std::uint32_t mix[] = {
      Lui(v0, 0xA000), Lui(v1, 0x9D10), Lui(a0, 0x9D00), Lw(a1, 16, v0), Sw(a1, 8, v1), Lw(a2, 28, a0),
      Sw(a0, 4, a0),   Addiu(v0, v0, 0x40), Ori(a1, v1, 0x20), Addu(v0, v0, a1), Addu(a1, v0, zero),
      Jr(ra),          Jr(v0), Jalr(a2), kNop, Lw(a1, 0, gp), kBreak};
  RandomText t;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint32_t w = random();
    // Half the words come from mix, 1 in 16 is a call and about 1 in 18 a branch; the rest, some
    // 38 percent, stay random. A call's target may lie in the 64 words after the text, and the
    // branch argument runs from -1000 to 999.
    if (below(2) == 0) w = mix[below(std::size(mix))];
    else if (below(8) == 0) w = Jal(kText + 4 * below(words + 64));
    else if (below(8) == 0) w = B(0, static_cast<int>(below(2000)) - 1000);
    for (int k = 0; k < 4; ++k) t.bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  CheckInput& in = t.input;
  in.merge = IsMerge(mode);
  in.textAddress = kText;
  in.text = t.bytes;
  in.sections = {{".text", kText, 4 * words, true, true},
                 {".rodata", 0x9D100000, 0x1000, true, false},
                 {".data", 0xA0000000, 0x1000, true, false}};
  int n = 0;
  // Starts at word 16 to 79, which leaves words ahead of the first function. The step is 1 to 128
  // words, or the length of the text with longFunctions, so that the loop then runs once.
  for (std::uint32_t at = 16 + below(64); at < words; at += longFunctions ? words : 1 + below(128)) {
    const std::uint32_t address = kText + 4 * at;
    in.functions.push_back({address, 0, "f" + std::to_string(n++)});
    if (below(16) == 0) in.functions.push_back({address, 0, "g" + std::to_string(n++)});
    // The object starts up to 7 words before the function and is 1 to 24 words long, so it can run
    // across the start. As at is no less than 16, it cannot begin below the text.
    if (below(32) == 0) in.objects.push_back({address - 4 * below(8), 4 * (1 + below(24)), "table"});
  }
  // main goes in last although it lies a third of the way in, so with many functions the list is
  // not in address order.
  in.functions.push_back({kText + 4 * (words / 3), 0, "main"});
  in.mainAddress = kText + 4 * (words / 3);
  return t;
}

void ExpectRangesAsOnePass(bool longFunctions) {
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  for (ConversionMode mode : {ConversionMode::Merge, ConversionMode::Join}) {
    const RandomText t = MakeRandomText(64 << 10, mode, longFunctions);
    const std::uint64_t total = CheckCFunction(t.input, 0, CheckSplit{1}).notShown;
    // Gives enough findings that every limit below but the last leaves some out.
    ASSERT_GT(total, 2 * kShownFindings);
    // The limit must cut at the same finding however the ranges fall: total - 1 must leave exactly
    // one out, and all must leave none.
    for (std::size_t shown : {std::size_t{0}, std::size_t{1}, kShownFindings, std::size_t(total / 2),
                              std::size_t(total - 1), all}) {
      const CheckReport one = CheckCFunction(t.input, shown, CheckSplit{1});
      for (const CheckSplit split : {CheckSplit{4, 1024}, CheckSplit{16, 1024}, CheckSplit{64, 4}}) {
        SCOPED_TRACE(testing::Message() << (mode == ConversionMode::Merge ? "Merge" : "Join") << ", " << shown
                                        << " shown, " << split.ranges << " ranges");
        const CheckReport ranges = CheckCFunction(t.input, shown, split);
        ASSERT_EQ(ranges.findings.size(), one.findings.size());
        for (std::size_t i = 0; i < one.findings.size(); ++i) {
          ASSERT_EQ(ranges.findings[i].address, one.findings[i].address) << i;
          ASSERT_EQ(ranges.findings[i].instruction, one.findings[i].instruction) << i;
          ASSERT_EQ(ranges.findings[i].message, one.findings[i].message) << i;
        }
        EXPECT_EQ(ranges.notShown, one.notShown);
      }
    }
  }
}

TEST(CFunctionCheck, CheckedInRangesAsInOnePass) { ExpectRangesAsOnePass(false); }

// Cut inside functions, where the pass follows values that a range starting there does not
// have: the same findings all the same.
TEST(CFunctionCheck, CutInsideLongFunctionsAsInOnePass) { ExpectRangesAsOnePass(true); }

// A run made beside other work gives the one pass's report when finished, and ends cleanly
// when cancelled or dropped before its end (its threads may not have started yet).
TEST(CFunctionCheck, RunBesideFinishedCancelledOrDropped) {
  const RandomText t = MakeRandomText(64 << 10, ConversionMode::Merge);
  const CheckReport one = CheckCFunction(t.input, kShownFindings, CheckSplit{1});
  const CheckSplit split{32, 1024};
  // t is declared before the runs and so is destroyed after them; the input must stay in place
  // while a run reads it.
  CheckRun finished(t.input, kShownFindings, split, true);
  const CheckReport report = finished.Finish();
  ASSERT_EQ(report.findings.size(), one.findings.size());
  for (std::size_t i = 0; i < one.findings.size(); ++i)
    ASSERT_EQ(report.findings[i].message, one.findings[i].message) << i;
  EXPECT_EQ(report.notShown, one.notShown);

  // Neither of the last two runs is asked for a report. The test passes when both destructors
  // return without a hang or a crash, that of cancelled at the end of the test and that of dropped
  // at the end of its own block.
  CheckRun cancelled(t.input, kShownFindings, split, true);
  cancelled.Cancel();
  { CheckRun dropped(t.input, kShownFindings, split, true); }
}

}  // namespace
}  // namespace cfconv

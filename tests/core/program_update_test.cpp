// The update of a BASIC program's CFunction blocks: a table of programs with the bytes expected,
// each in LF and in CR LF form, and the programs that are refused with their line.
#include "program_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cfconv::ProgramUpdateOptions;
using cfconv::UpdateProgram;

// The listing's lines are CR LF; the tables below are written with LF and turned into CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // An LF that already has its CR would get a second one, so the text passed in must be LF only.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The two lines that open a listing: the file line and a lone comment line. An update writes them
// above the listing's group of blocks and takes away an old pair there. The strings from here to
// kCases build on one another and must stay in this order, as such constants are initialized from
// top to bottom within a file.
const std::string kPair = "'  File touch.bas  written 01-Jan-1970  00:00:00\n'\n";
// Header, entry word, code words and end line; the blank after the last word belongs to the line,
// as the generator writes it.
const std::string kBlock = "CFunction touch\n    00000000\n    03E00008 \nEnd CFunction\n";
const std::string kMerge = kPair + kBlock;

const std::string kJoinPair = "'  File drv.bas  written 01-Jan-1970  00:00:00\n'\n";
const std::string kBlockA = "CFunction a\n    00000000\n    11111111 \nEnd CFunction\n";
const std::string kBlockB = "CFunction b\n    00000000\n    22222222 \nEnd CFunction\n";
// A Join listing has one pair at its top, and a lone comment line between two blocks marks them as
// one group.
const std::string kJoin = kJoinPair + kBlockA + "'\n" + kBlockB;
// The same listing as the program held it before: other words, another date.
const std::string kOldJoin = "'  File drv.bas  written 24-Dec-2025  12:00:00\n'\n"
                             "CFunction a\n    00000000\n    AAAAAAAA \nEnd CFunction\n'\n"
                             "CFunction b\n    00000000\n    BBBBBBBB \nEnd CFunction\n";
// Neither this block nor the next is in kJoin: in a program they stand for functions that the
// image has lost.
const std::string kStaleC = "CFunction c\n    00000000\n    CCCCCCCC \nEnd CFunction\n";
const std::string kStaleD = "CFunction d\n    00000000\n    DDDDDDDD \nEnd CFunction\n";

struct UpdateCase {
  const char* what;
  // The three texts are written with LF; the test makes their CR LF forms.
  std::string listing;
  std::string program;
  std::string expected;
  // Left out in the Merge cases; the Join cases set join, and prune as well where blocks missing
  // from the listing are to go.
  ProgramUpdateOptions options = {};
};

const UpdateCase kCases[] = {
    {"a block in the middle", kMerge,
     "10 Print 1\nCFunction touch\n    00000000\n    DEADBEEF \nEnd CFunction\nPrint 2  \n",
     "10 Print 1\n" + kMerge + "Print 2  \n"},
    {"the block first", kMerge, "CFunction touch\n  1\nEnd CFunction\nPrint 2\n", kMerge + "Print 2\n"},
    {"the block last", kMerge, "Print 1\n\nCFunction touch\nEnd CFunction\n", "Print 1\n\n" + kMerge},
    {"the block absent: added after the last line", kMerge, "Print 1\n' a comment\n",
     "Print 1\n' a comment\n" + kMerge},
    {"an empty program", kMerge, "", kMerge},
    {"an old pair of comment lines above the block is replaced", kMerge,
     "Print 1\n'  File old.bas  written 02-Feb-2020  10:00:00\n'\nCFunction touch\n  1\nEnd CFunction\nEnd\n",
     "Print 1\n" + kMerge + "End\n"},
    {"a comment line above the block that is no pair stays", kMerge,
     "'\nCFunction touch\n  1\nEnd CFunction\n", "'\n" + kMerge},
    // The CFunction and End CFunction lines stay as the user spelt them.
    {"keywords in other cases, blanks and a comment around them", kMerge,
     "  \tcfunction TOUCH ' mine\n  1\n\tEND   cfunction  ' the old one\nPrint 1\n",
     kPair + "  \tcfunction TOUCH ' mine\n    00000000\n    03E00008 \n\tEND   cfunction  ' the old one\nPrint 1\n"},
    {"a header with more after the name", kMerge, "CFunction Touch(integer) integer\n  1\nEND CFUNCTION\n",
     kPair + "CFunction Touch(integer) integer\n    00000000\n    03E00008 \nEND CFUNCTION\n"},
    {"comment lines under the CFunction line stay there", kMerge,
     "CFunction touch\n  ' pins 3 and 4\n\n  REM v2\n  1\nEnd CFunction\n",
     kPair + "CFunction touch\n  ' pins 3 and 4\n\n  REM v2\n    00000000\n    03E00008 \nEnd CFunction\n"},
    {"an old pair with the user's lines between it and the block is replaced where it stands", kMerge,
     "Print 1\n'  File touch.bas  written 14-Nov-2023  10:00:00\n'\n' my driver, v2\n\nCFunction touch\n  1\n"
     "End CFunction\n",
     "Print 1\n" + kPair + "' my driver, v2\n\n" + kBlock},
    {"no final line end after the block", kMerge, "Print 1\nCFunction touch\nEnd CFunction",
     "Print 1\n" + kMerge.substr(0, kMerge.size() - 1)},
    {"no final line end, block added", kMerge, "Print 1", "Print 1\n" + kMerge.substr(0, kMerge.size() - 1)},
    {"bytes above 127 in comments stay", kMerge, "' caf\xE9 \xA9\nCFunction touch\nEnd CFunction\n' \xFC\n",
     "' caf\xE9 \xA9\n" + kMerge + "' \xFC\n"},
    {"other blocks stay", kMerge,
     "CFunction other\n  1\nEnd CFunction\nCFunction touch\n  2\nEnd CFunction\nCFunction touchy\nEnd CFunction\n",
     "CFunction other\n  1\nEnd CFunction\n" + kMerge + "CFunction touchy\nEnd CFunction\n"},
    {"pairs stacked above the block (a listing pasted twice) go together", kMerge,
     "'  File a.bas  written x\n'\n'  File b.bas  written y\n'\nCFunction touch\nEnd CFunction\n", kMerge},
    {"a lone comment line at the end is kept apart from the block added", kMerge, "Print 1\n'\n",
     "Print 1\n'\n\n" + kMerge},
    {"a lone End CFunction outside any block stays", kMerge, "End CFunction\nPrint 1\n",
     "End CFunction\nPrint 1\n" + kMerge},
    {"Join: two blocks replaced in place", kJoin, "Print 1\n" + kOldJoin + "Print 2\n",
     "Print 1\n" + kJoin + "Print 2\n", {.join = true}},
    {"Join: no block yet", kJoin, "Print 1\n", "Print 1\n" + kJoin, {.join = true}},
    {"Join: one block there, the other added at the end", kJoin, "CFunction B\n  1\nEnd CFunction\nEnd\n",
     kJoinPair + "CFunction B" + kBlockB.substr(11) + "End\n" + kBlockA, {.join = true}},
    {"Join: a block added after one of the listing's is joined to it by a lone comment line", kJoin,
     "CFunction a\n  1\nEnd CFunction\n", kJoinPair + kBlockA + "'\n" + kBlockB, {.join = true}},
    {"Join: a block added after another's block is not joined to it, nor is that block pruned", kJoin,
     "CFunction a\n  1\nEnd CFunction\n'  about mine\nCFunction mine\nEnd CFunction\n",
     kJoinPair + kBlockA + "'  about mine\nCFunction mine\nEnd CFunction\n" + kBlockB, {.join = true, .prune = true}},
    {"Join: the pair stays above a block the image lost at the head of the group", kJoin,
     "Print 1\n'  File drv.bas  written 24-Dec-2025  12:00:00\n'\n" + kStaleC + "'\n" + kBlockA,
     "Print 1\n" + kJoinPair + kStaleC + "'\n" + kBlockA + "'\n" + kBlockB, {.join = true}},
    {"Join: a block the image lost right before the first replaced one keeps the group whole", kJoin,
     kStaleC + "'\n" + kBlockB, kJoinPair + kStaleC + "'\n" + kBlockB + "'\n" + kBlockA, {.join = true}},
    {"Join: a block of the listing that the image lost stays", kJoin,
     kOldJoin.substr(0, kOldJoin.size()) + "'\n" + kStaleC + "End\n", kJoin + "'\n" + kStaleC + "End\n",
     {.join = true}},
    {"Join: with prune it goes, and its lone comment line with it", kJoin,
     "Print 1\n" + kOldJoin.substr(0, kOldJoin.find("CFunction b")) + kStaleC + "'\n" +
         kOldJoin.substr(kOldJoin.find("CFunction b")) + "End\n",
     "Print 1\n" + kJoin + "End\n", {.join = true, .prune = true}},
    {"Join: prune of the first block under the old pair", kJoin,
     "'  File drv.bas  written 24-Dec-2025  12:00:00\n'\n" + kStaleC + "'\n" + kBlockA + "'\n" + kBlockB,
     kJoin, {.join = true, .prune = true}},
    {"Join: blocks of other listings are no business of this one", kJoin,
     "CFunction mine\nEnd CFunction\n\n'  File other.bas  written 24-Dec-2025  12:00:00\n'\n" + kStaleC + kOldJoin,
     "CFunction mine\nEnd CFunction\n\n'  File other.bas  written 24-Dec-2025  12:00:00\n'\n" + kStaleC + kJoin,
     {.join = true, .prune = true}},
    // Lines left out must not join what stood around them into the listing's group, or the next
    // update would find another group.
    {"Join: an old pair dropped under another's block and its lone comment line leaves them apart", kJoin,
     kOldJoin.substr(0, kOldJoin.find("'\nCFunction b")) + "\nCFunction mine\nEnd CFunction\n'\n" +
         "'  File drv.bas  written 24-Dec-2025  12:00:00\n'\n" + kStaleC,
     kJoinPair + kBlockA + "\nCFunction mine\nEnd CFunction\n'\n\n" + kStaleC + "'\n" + kBlockB, {.join = true}},
    {"Join: pruned blocks leave no new pair of opening lines behind", kJoin,
     "Print 1\n'  File drv.bas  written x\n'  File drv.bas  written y\n'\n" + kStaleC +
         "'\n'  File drv.bas  written z\n'\n" + kStaleD + "CFunction mine\nEnd CFunction\n",
     "Print 1\n'  File drv.bas  written x\n\n'\nCFunction mine\nEnd CFunction\n" + kJoin,
     {.join = true, .prune = true}},
};

TEST(ProgramUpdate, ReplacesBlocksInPlaceAndKeepsEveryOtherByte) {
  for (const UpdateCase& c : kCases) {
    // The listing is CR LF in both rounds, so the LF round also shows that the lines put in take
    // over the program's own line end.
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? ", CR LF" : ", LF"));
      const std::string program = crlf ? WithCrLf(c.program) : c.program;
      // A program without any line end takes the listing's CR LF.
      const bool hasLineEnd = c.program.find('\n') != std::string::npos;
      // Two cases have no line end to go by, the empty program and the bare Print 1, and give CR
      // LF in both rounds.
      const std::string expected = crlf || !hasLineEnd ? WithCrLf(c.expected) : c.expected;
      auto updated = UpdateProgram(program, WithCrLf(c.listing), c.options);
      // ASSERT leaves the whole test, so a refused case hides those after it; the trace tells
      // which one it was.
      ASSERT_TRUE(updated) << updated.error().message;
      EXPECT_EQ(updated->bytes, expected);
      // Under prune the blocks missing from the listing are taken out, which leaves nothing to
      // report. Without it warnings may come, and this line lets them pass.
      EXPECT_TRUE(updated->warnings.empty() || !c.options.prune);
      // A second update with the same listing changes nothing, and finds the same.
      auto again = UpdateProgram(updated->bytes, WithCrLf(c.listing), c.options);
      ASSERT_TRUE(again);
      // The input is now what the update itself wrote, pairs and lone comment lines included. If
      // one of these joined a foreign block to the listing's group, or parted the group, this
      // round could find another group and give other bytes.
      EXPECT_EQ(again->bytes, updated->bytes);
      // A block that was left in place is reported again, so the count stays the same.
      EXPECT_EQ(again->warnings.size(), updated->warnings.size());
    }
  }
}

// The line ends of a text, one after the other from the list, line by line.
std::string WithLineEnds(const std::string& text, const std::vector<std::string>& ends) {
  std::string out;
  std::size_t line = 0;
  for (char c : text) {
    if (c == '\n') out += ends[line++ % ends.size()];
    else out += c;
  }
  return out;
}

// A lone CR ends a line, as CR LF and LF do, wherever it stands: the new lines of a program that
// has only CRs take CRs.
TEST(ProgramUpdate, ALoneCrEndsALine) {
  const std::string listing = WithCrLf(kMerge);
  for (const std::string& program :
       {std::string("Print 1\rCFunction touch\r 00000000\rEnd CFunction\rPrint 2\r"),
        std::string("CFunction touch\r 00000000\rEnd CFunction\rPrint 2\r")}) {
    SCOPED_TRACE(program);
    auto updated = UpdateProgram(program, listing);
    ASSERT_TRUE(updated) << updated.error().message;
    const std::string before = program.substr(0, program.find("CFunction"));
    EXPECT_EQ(updated->bytes, before + WithLineEnds(kMerge, {"\r"}) + "Print 2\r");
  }
  auto added = UpdateProgram("Print 1\r", listing);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->bytes, "Print 1\r" + WithLineEnds(kMerge, {"\r"}));
}

// Every program of the table with its lines ended in turn by LF, CR LF and CR (in each order):
// a second update changes nothing.
TEST(ProgramUpdate, ASecondUpdateChangesNothingWhateverTheLineEnds) {
  const std::vector<std::vector<std::string>> mixtures = {
      {"\n", "\r\n"}, {"\r\n", "\n"}, {"\n", "\r"}, {"\r", "\r\n", "\n"}, {"\n", "\n", "\r\n"}};
  for (const UpdateCase& c : kCases) {
    for (const auto& ends : mixtures) {
      SCOPED_TRACE(c.what);
      auto updated = UpdateProgram(WithLineEnds(c.program, ends), WithCrLf(c.listing), c.options);
      ASSERT_TRUE(updated) << updated.error().message;
      auto again = UpdateProgram(updated->bytes, WithCrLf(c.listing), c.options);
      ASSERT_TRUE(again) << again.error().message;
      EXPECT_EQ(again->bytes, updated->bytes);
    }
  }
  // A pruned block and its pair as the first lines, LF-ended, before CR LF lines: the blocks
  // replaced keep their own CR LF.
  const std::string program = "'  File drv.bas  written x\n'\n" + kStaleC + WithCrLf("'\n" + kOldJoin.substr(kOldJoin.find("CFunction a")));
  const ProgramUpdateOptions prune{.join = true, .prune = true};
  auto pruned = UpdateProgram(program, WithCrLf(kJoin), prune);
  ASSERT_TRUE(pruned);
  EXPECT_EQ(pruned->bytes, WithCrLf(kJoin));
  // Lines left out bring a line that ends in a lone CR next to an empty line that ends in LF:
  // the two stay two lines, not one CR LF line that would make a new pair with the "'" below.
  const std::string loneCr = "'  File drv.bas  written x\r'  File drv.bas  written y\r\n'\r\n\n'\r\n" + WithCrLf(kStaleC);
  auto apart = UpdateProgram(loneCr, WithCrLf(kJoin), prune);
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->bytes, "'  File drv.bas  written x\r\r\n'\r\n\r\n" + WithCrLf(kJoin));
  auto again = UpdateProgram(apart->bytes, WithCrLf(kJoin), prune);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, apart->bytes);
}

// A comment among an old block's words cannot stay with new words: a warning at its line. The
// listing's own comment lines ("'name" above a function's words in Merge) go without one.
TEST(ProgramUpdate, ACommentAmongTheReplacedWordsIsAWarningAtItsLine) {
  const std::string program = "Print 1\nCFunction touch\n  ' kept\n    00000000\n    'old_function\n"
                              "    DEADBEEF ' fixed\n    ' about the loop\nEnd CFunction\n";
  auto updated = UpdateProgram(program, WithCrLf(kMerge));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->bytes, "Print 1\n" + kPair + "CFunction touch\n  ' kept\n    00000000\n    03E00008 \nEnd CFunction\n");
  ASSERT_EQ(updated->warnings.size(), 2u);
  EXPECT_EQ(updated->warnings[0].line, 6u);
  EXPECT_EQ(updated->warnings[1].line, 7u);
  EXPECT_EQ(updated->warnings[0].message,
            "the comment in block touch goes with the block's old words; put it above the CFunction line, or on it, "
            "to keep it");
  auto again = UpdateProgram(updated->bytes, WithCrLf(kMerge));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, updated->bytes);
  EXPECT_TRUE(again->warnings.empty());
}

TEST(ProgramUpdate, JoinReportsABlockTheImageNoLongerHasWithItsLine) {
  const std::string program = "Print 1\n" + kOldJoin + "'\n" + kStaleC;
  auto updated = UpdateProgram(program, WithCrLf(kJoin), {.join = true});
  ASSERT_TRUE(updated);
  ASSERT_EQ(updated->warnings.size(), 1u);
  EXPECT_EQ(updated->warnings[0].line, 14u);
  EXPECT_EQ(updated->warnings[0].message, "block c is not in the image; left as it is");
  // Merge replaces its one block and leaves every other alone, without a word.
  auto merged = UpdateProgram(program, WithCrLf(kMerge));
  // The program has no block touch, so here the Merge block is an added one, and a, b and c still
  // bring no warning.
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->warnings.empty());
}

TEST(ProgramUpdate, RefusesAProgramItCannotReadAsBlocksWithTheLine) {
  struct Refusal {
    std::string program;
    std::size_t line;
    std::string message;
  };
  const Refusal refusals[] = {
      {"Print 1\nCFunction touch\n  1\n", 2, "block touch has no End CFunction"},
      {"CFunction a\n  1\ncfunction b\nEnd CFunction\n", 1,
       "block a has no End CFunction before the next CFunction line, at line 3"},
      {"CFunction a\nEnd CFunction\n\ncfunction A\nEnd CFunction\n", 4,
       "a second block named A (the first is at line 1)"},
      {"CFunction caf\xE9\x1B[2J\n", 1, "block caf\xC3\xA9\\x1B[2J has no End CFunction"},  // shown, not obeyed
      {std::string("Print 1\r\nPri\0nt 2\r\n", 19), 2, "it holds a NUL byte: it is no BASIC program"},
      {std::string(cfconv::kProgramLimit + 1, '\n'), 0,
       "it is larger than 16 MiB, more than any chip's program memory holds as text"},
      // Grown past the limit, it would be refused by the next run.
      {std::string(cfconv::kProgramLimit, ' '), 0,
       "with the new blocks it would be larger than 16 MiB, more than any chip's program memory holds as text"},
  };
  for (const Refusal& r : refusals) {
    auto updated = UpdateProgram(r.program, WithCrLf(kMerge));
    ASSERT_FALSE(updated) << r.message;
    EXPECT_EQ(updated.error().line, r.line) << r.message;
    EXPECT_EQ(updated.error().message, r.message);
  }
}

}  // namespace

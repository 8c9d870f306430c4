#include "listing.h"

#include <gtest/gtest.h>

#include "elf_builder.h"
#include "elf_image.h"
#include "test_log.h"

namespace cfconv {
namespace {

using namespace cfconv::testing;
using Lines = std::vector<std::string>;

// The generator is given this time instead of the clock's, so kFileLine can spell it out. The two
// have to be changed together, and kFileLine also fixes the base name to drv.
const LocalDateTime kNoon{2026, 3, 7, 12, 5, 9};
const std::string kFileLine = "'  File drv.bas  written 07-Mar-2026  12:05:09";

struct Converted {
  Listing listing;
  Lines lines;  // the listing split at its CRLFs
  // What the generator logged; the lines of ReadImage go to another recorder in Convert and are
  // not kept.
  Lines log;
  Lines warnings;
};

// The listing as one text.
Listing Generate(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                 const std::string& baseName, std::span<const std::uint8_t> words, const LogView& log,
                 Lines& warnings, std::span<const DataRange> data = {}) {
  Listing listing;
  std::vector<RunMessage> messages;
  const std::uint64_t length = GenerateListing(mode, summary, table, baseName, "    ", words, data, kNoon, log,
                                               messages, [&](std::string_view chunk) { listing += chunk; });
  for (const RunMessage& m : messages) warnings.push_back(PaneLine(m));  // as the pane shows them
  EXPECT_EQ(length, listing.size());
  return listing;
}

Converted Convert(const ElfBuilder& elf, ConversionMode mode, const std::string& baseName = "drv") {
  FunctionTable table;
  RecordingLog readLog, log;
  SourceFile source = SourceOf(elf.Build());
  auto read = ReadImage(source, "    ", table, readLog.view());
  Converted c;
  c.listing = Generate(mode, read->summary, table, baseName, read->words, log.view(), c.warnings,
                       DataRanges(read->check.objects));
  c.lines = SplitCrlf(c.listing);
  c.log = log.lines;
  return c;
}

// Words n, n+1, ... for a function body of a given length.
std::vector<std::uint32_t> Words(std::uint32_t first, int count) {
  std::vector<std::uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(first + i);
  return words;
}

std::vector<std::uint32_t> Concat(std::initializer_list<std::vector<std::uint32_t>> parts) {
  std::vector<std::uint32_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// alpha: 3 words at the start, main: 9 words, beta: 8 words; alpha calls beta, beta calls alpha.
ElfBuilder ThreeFunctions() {
  ElfBuilder elf;
  auto alpha = Words(0xA0, 3);
  // A jal keeps the target's word address in its low 26 bits: 0x30 >> 2 is 0xC, so the word is
  // 0x0F40000C. As a BAL at 9D000004 it counts from the next word: (0x30 - 0x08) / 4 = 10, the
  // 0411000A of the listings.
  alpha[1] = 0x0F400000 | ((0x9D000030 & 0xFFFFF) >> 2);  // jal beta
  auto beta = Words(0xB0, 8);
  // From 9D00004C back to 9D000000 is (0 - 0x50) / 4 = -20 words, which gives 0411FFEC.
  beta[7] = 0x0F400000;  // jal alpha
  elf.Text(0x9D000000, Concat({alpha, Words(0xC0, 9), beta}));
  // Added from the highest address down, while the listings are expected in address order: the
  // order of the symbols must not show.
  elf.Function("beta", 0x9D000030).Function("main", 0x9D00000C).Function("alpha", 0x9D000000);
  return elf;
}

TEST(GenerateListing, MergeWritesOneBlockEnteredAtMain) {
  Converted c = Convert(ThreeFunctions(), ConversionMode::Merge);
  // The entry word is 3 because main starts 0xC bytes in. A line holds up to eight words and a
  // label ends the line before it, so main's ninth word stands alone.
  EXPECT_EQ(c.lines, (Lines{kFileLine,
                            "'",
                            "CFunction drv",
                            "    00000003",
                            "    'alpha",
                            "    000000A0 0411000A 000000A2 ",
                            "    'main",
                            "    000000C0 000000C1 000000C2 000000C3 000000C4 000000C5 000000C6 000000C7 ",
                            "    000000C8 ",
                            "    'beta",
                            "    000000B0 000000B1 000000B2 000000B3 000000B4 000000B5 000000B6 0411FFEC ",
                            "End CFunction"}));
  // SplitCrlf drops text after the last CRLF, so only this check shows that nothing follows the
  // closing line.
  EXPECT_EQ(c.listing.substr(c.listing.size() - 15), "End CFunction\r\n");
  EXPECT_TRUE(c.warnings.empty());
}

TEST(GenerateListing, LogGetsEveryListingLineThenTwoSpaces) {
  for (auto mode : {ConversionMode::Merge, ConversionMode::Join}) {
    Converted c = Convert(ThreeFunctions(), mode);
    Lines expected = c.lines;
    expected.push_back(" ");
    expected.push_back(" ");
    EXPECT_EQ(c.log, expected);
  }
}

TEST(GenerateListing, JoinWritesABlockPerFunctionAndDropsMain) {
  Converted c = Convert(ThreeFunctions(), ConversionMode::Join);
  // Both entry words are 0, as each block starts at its own function. The BAL words are those of
  // Merge: the offsets come from the addresses in the image.
  EXPECT_EQ(c.lines, (Lines{kFileLine,
                            "'",
                            "CFunction alpha",
                            "    00000000",
                            "    000000A0 0411000A 000000A2 ",
                            "End CFunction",
                            "'",
                            "CFunction beta",
                            "    00000000",
                            "    000000B0 000000B1 000000B2 000000B3 000000B4 000000B5 000000B6 0411FFEC ",
                            "End CFunction"}));
}

TEST(GenerateListing, JoinWithMainFirstOrLast) {
  ElfBuilder mainFirst;
  // No block is open yet when main's words are passed over, so neither an empty block nor a stray
  // End CFunction may come before alpha.
  mainFirst.Text(0x9D000000, Concat({Words(0xC0, 2), Words(0xA0, 9)}));
  mainFirst.Function("main", 0x9D000000).Function("alpha", 0x9D000008);
  EXPECT_EQ(Convert(mainFirst, ConversionMode::Join).lines,
            (Lines{kFileLine, "'", "CFunction alpha", "    00000000",
                   "    000000A0 000000A1 000000A2 000000A3 000000A4 000000A5 000000A6 000000A7 ",
                   "    000000A8 ", "End CFunction"}));

  // alpha's partial line stays pending through main and closes its own block.
  ElfBuilder mainLast;
  // Main's eleven words are more than a full line, so if they were counted into alpha's pending
  // two, a line would be pushed out early.
  mainLast.Text(0x9D000000, Concat({Words(0xA0, 2), Words(0xC0, 11)}));
  mainLast.Function("alpha", 0x9D000000).Function("main", 0x9D000008);
  EXPECT_EQ(Convert(mainLast, ConversionMode::Join).lines,
            (Lines{kFileLine, "'", "CFunction alpha", "    00000000", "    000000A0 000000A1 ", "End CFunction"}));
}

TEST(GenerateListing, TwoRowsAtOneAddressBothStartThere) {
  ElfBuilder elf;
  // In Merge both labels precede the same words. In Join the earlier row's block closes without
  // words and the later one gets them.
  elf.Text(0x9D000000, Words(0xA0, 2));
  elf.Function("first", 0x9D000000).Function("alias", 0x9D000000);
  EXPECT_EQ(Convert(elf, ConversionMode::Merge).lines,
            (Lines{kFileLine, "'", "CFunction drv", "    00000000", "    'first", "    'alias",
                   "    000000A0 000000A1 ", "End CFunction"}));
  EXPECT_EQ(Convert(elf, ConversionMode::Join).lines,
            (Lines{kFileLine, "'", "CFunction first", "    00000000", "End CFunction", "'", "CFunction alias",
                   "    00000000", "    000000A0 000000A1 ", "End CFunction"}));
}

TEST(GenerateListing, EmptyTextSectionGivesTheFrameOnly) {
  ImageSummary summary;  // the reader refuses such an image; the generator still ends its listing
  FunctionTable table;
  RecordingLog log;
  Lines warnings;
  Listing listing = Generate(ConversionMode::Join, summary, table, "drv", {}, log.view(), warnings);
  // With no function to open a block there is no header and no entry word.
  EXPECT_EQ(listing, kFileLine + "\r\n'\r\nEnd CFunction\r\n");
}

TEST(GenerateListing, EntryWordIsMainsOffsetInWords) {
  ElfBuilder elf;
  // Main is the last of the 428 words: 0x6AC / 4 = 0x1AB, or 427. Index 3 is the entry word, after
  // the file line, the lone comment line and the header.
  elf.Text(0x9D000000, Words(0, 428)).Function("f", 0x9D000000).Function("main", 0x9D0006AC);
  EXPECT_EQ(Convert(elf, ConversionMode::Merge).lines[3], "    000001AB");
}

TEST(GenerateListing, MergeWithoutMainWarnsAndEntersAtTheStart) {
  ElfBuilder elf;
  // The section does not start at a round base, which shows that the entry of 0 is an offset into
  // the block and no address.
  elf.Text(0x9D000100, Words(0xA0, 1)).Function("f", 0x9D000100);
  Converted c = Convert(elf, ConversionMode::Merge);
  EXPECT_EQ(c.lines[3], "    00000000");
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_NE(c.warnings[0].find("no function named main"), std::string::npos);
  EXPECT_TRUE(Convert(elf, ConversionMode::Join).warnings.empty());
}

TEST(GenerateListing, WarnsOfEachCallABalCannotReach) {
  ElfBuilder elf;
  // The first jal aims at 9D100000: (0x100000 - 4) / 4 = 0x3FFFF words, beyond a BAL's signed 16
  // bits (at most 0x7FFF). The second, at 9D000008, goes back 3 words, FFFD, and is in reach.
  elf.Text(0x9D000000, {0x0F440000, 0, 0x0F400000, 0}).Function("main", 0x9D000000);
  Converted c = Convert(elf, ConversionMode::Merge);
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0],
            "'  warning: the call at 9D000000 to 9D100000 is out of reach of a BAL; its word in the listing is wrong");
  // Of 0x3FFFF the low 16 bits are written, FFFF; the conversion goes on after the warning.
  EXPECT_EQ(c.lines[5], "    0411FFFF 00000000 0411FFFD 00000000 ");
}

// Words inside an object are data, listed as they are: a word that reads as a call into program
// flash (0F4...) is no call there, wherever it lies in its table, and one whose BAL could not reach
// gets no warning. The code words around the tables are calls and are rewritten. Objects cover the
// words that begin inside them: a table of bytes whose size is no multiple of 4 covers its last,
// partial word.
TEST(GenerateListing, WordsInsideObjectsAreListedAsTheyAre) {
  constexpr std::uint32_t kCall = 0x0F400000;  // jal 9D000000
  const std::vector<std::uint32_t> words = {kCall, kCall, 0x11111111,                  // a table that begins with one
                                             kCall, 0x22222222, 0x0F4E6BB3, 0x33333333,  // one far out of reach inside
                                             kCall, 0x44444444, 0x0F4FFFFF,              // one at its end
                                             kCall, 0x0F400010, 0x0F400020,              // main: a table of 5 bytes
                                             kCall};
  ElfBuilder elf;
  elf.Text(0x9D000000, words);
  elf.Function("lookup", 0x9D000000).Function("main", 0x9D000028);
  elf.Object("first_data", 0x9D000004, 8).Object("middle_data", 0x9D000010, 12).Object("last_data", 0x9D000020, 8);
  elf.Object("bytes_data", 0x9D00002C, 5);
  Converted merge = Convert(elf, ConversionMode::Merge);
  EXPECT_EQ(merge.lines, (Lines{kFileLine, "'", "CFunction drv", "    0000000A", "    'lookup",
                                "    0411FFFF 0F400000 11111111 0411FFFC 22222222 0F4E6BB3 33333333 0411FFF8 ",
                                "    44444444 0F4FFFFF ", "    'main", "    0411FFF5 0F400010 0F400020 0411FFF2 ",
                                "End CFunction"}));
  EXPECT_TRUE(merge.warnings.empty());
  // Join: the same words in lookup's block; main's words, its table's among them, are left out.
  Converted join = Convert(elf, ConversionMode::Join);
  EXPECT_EQ(join.lines, (Lines{kFileLine, "'", "CFunction lookup", "    00000000", merge.lines[5], merge.lines[6],
                               "End CFunction"}));
  EXPECT_TRUE(join.warnings.empty());

  // Without the objects, every such word is a call: rewritten, and warned of where a BAL cannot reach.
  ElfBuilder code;
  code.Text(0x9D000000, words).Function("lookup", 0x9D000000).Function("main", 0x9D000028);
  Converted calls = Convert(code, ConversionMode::Merge);
  EXPECT_EQ(calls.lines[5], "    0411FFFF 0411FFFE 11111111 0411FFFC 22222222 04116BAD 33333333 0411FFF8 ");
  EXPECT_EQ(calls.lines[6], "    44444444 0411FFF5 ");
  EXPECT_EQ(calls.lines[8], "    0411FFF5 04110004 04110013 0411FFF2 ");
  ASSERT_EQ(calls.warnings.size(), 2u);
  EXPECT_NE(calls.warnings[0].find("the call at 9D000014 to 9D39AECC is out of reach"), std::string::npos);
  EXPECT_NE(calls.warnings[1].find("the call at 9D000024 to 9D3FFFFC is out of reach"), std::string::npos);
}

// A static helper above the first public function: Merge opens its block at the section's first
// word, so the entry word counts from a word the block holds; Join leaves the words out.
TEST(GenerateListing, WordsAheadOfTheFirstFunction) {
  ElfBuilder elf;
  elf.Text(0x9D000000, Concat({Words(0xD0, 10), Words(0xC0, 2)})).Function("main", 0x9D000028);
  EXPECT_EQ(Convert(elf, ConversionMode::Merge).lines,
            (Lines{kFileLine, "'", "CFunction drv", "    0000000A",
                   "    000000D0 000000D1 000000D2 000000D3 000000D4 000000D5 000000D6 000000D7 ",
                   "    000000D8 000000D9 ", "    'main", "    000000C0 000000C1 ", "End CFunction"}));

  // Alpha starts at the second word: D0 lies ahead of it and is dropped, D1 to D9 are its nine
  // words, and main's two are left out.
  elf.Function("alpha", 0x9D000004);
  EXPECT_EQ(Convert(elf, ConversionMode::Join).lines,
            (Lines{kFileLine, "'", "CFunction alpha", "    00000000",
                   "    000000D1 000000D2 000000D3 000000D4 000000D5 000000D6 000000D7 000000D8 ",
                   "    000000D9 ", "End CFunction"}));
}

TEST(GenerateListing, PartialLastWordTakesItsBytesFromWhatFollowsWithAWarning) {
  ElfBuilder elf;
  elf.Text(0x9D000000, Words(0xA0, 2)).Function("main", 0x9D000000);
  elf.sections[0].data.push_back(0x7F);  // a size of 9 bytes: the last word is padded from what follows
  Converted c = Convert(elf, ConversionMode::Merge);
  // 7F is the word's low byte, as the image is little-endian. The 30 characters are the indent and
  // three words with the blanks between them (4 + 9 + 9 + 8).
  EXPECT_EQ(c.lines[5].substr(0, 30), "    000000A0 000000A1 0000007F");
  EXPECT_EQ(c.warnings, (Lines{"'  warning: the .text section's size, 9 bytes, is not a multiple of 4: its last word, "
                               "at 9D000008, is completed with the 3 bytes that follow it in the file"}));
}

// The last word of the address space is a word like any other: a function starts there, and a
// section that runs past it goes on at address 0.
TEST(GenerateListing, WordsUpToTheTopOfTheAddressSpace) {
  ElfBuilder top;
  top.Text(0xFFFFFFF0, Words(0xA0, 4));
  // The section ends at 2^32, which is 0 in 32 bits: an end address kept in 32 bits would lie
  // below both functions.
  top.Function("low", 0xFFFFFFF0).Function("high", 0xFFFFFFFC);
  Converted c = Convert(top, ConversionMode::Join);
  EXPECT_EQ(c.lines, (Lines{kFileLine, "'", "CFunction low", "    00000000", "    000000A0 000000A1 000000A2 ",
                            "End CFunction", "'", "CFunction high", "    00000000", "    000000A3 ",
                            "End CFunction"}));

  ElfBuilder wrapping;
  // Two words fit below the top and two go on at 0. The function at 0 has the lower address but
  // comes second, since what counts is its offset from the section's start, 8 bytes.
  wrapping.Text(0xFFFFFFF8, Words(0xB0, 4)).Function("main", 0xFFFFFFF8).Function("after", 0x00000000);
  EXPECT_EQ(Convert(wrapping, ConversionMode::Merge).lines,
            (Lines{kFileLine, "'", "CFunction drv", "    00000000", "    'main", "    000000B0 000000B1 ",
                   "    'after", "    000000B2 000000B3 ", "End CFunction"}));
}

TEST(MakeFileLine, FormatsDateAndTime) {
  EXPECT_EQ(MakeFileLine("touch", {2027, 1, 31, 0, 0, 0}), "'  File touch.bas  written 31-Jan-2027  00:00:00");
  // Day and year are padded with zeros to two and four digits; an empty base name leaves a bare
  // .bas.
  EXPECT_EQ(MakeFileLine("", {999, 12, 1, 23, 59, 58}), "'  File .bas  written 01-Dec-0999  23:59:58");
}

}  // namespace
}  // namespace cfconv

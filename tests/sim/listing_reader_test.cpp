/*
 * Feeds listing texts held in string literals to ReadListing and checks the blocks, or the error,
 * that come back. The first three tests take texts that must parse and the last takes malformed
 * ones. A block's first hex word is its entry word: it goes to entryWord and not into words, so
 * entryWord and each function's wordOffset index the code words alone. Line numbers count from 1
 * over the whole text, BASIC lines and comments included.
 */
#include "listing/listing_reader.h"

#include <gtest/gtest.h>

namespace cfsim {
namespace {

// A Merge listing as cfconv writes it (CRLF line ends), two functions, entry at the second.
constexpr const char* kMerge =
    "'  File demo.bas  written 01-Jan-1970  00:00:00\r\n"
    "'\r\n"
    "CFunction demo\r\n"
    "    00000009\r\n"
    "    'first\r\n"
    "    00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008 \r\n"
    "    00000009 \r\n"
    "    'main\r\n"
    "    0000000A 03E00008 0000000B \r\n"
    "End CFunction\r\n";

TEST(ListingReader, ReadsMergeBlockWithFunctionOffsets) {
  auto r = ReadListing(kMerge);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->blocks.size(), 1u);
  const ListingBlock& b = r->blocks[0];
  EXPECT_EQ(b.name, "demo");
  EXPECT_EQ(b.line, 3);
  EXPECT_EQ(b.entryWord, 9u);
  // Eight words and one under first, three under main; the leading 00000009 is not among them.
  // Main therefore starts at index 9, the value of the entry word, and words[10] is its second
  // word.
  ASSERT_EQ(b.words.size(), 12u);
  EXPECT_EQ(b.words.front(), 1u);
  EXPECT_EQ(b.words[10], 0x03E00008u);
  ASSERT_EQ(b.functions.size(), 2u);
  EXPECT_EQ(b.functions[0].name, "first");
  EXPECT_EQ(b.functions[0].wordOffset, 0u);
  EXPECT_EQ(b.functions[1].name, "main");
  EXPECT_EQ(b.functions[1].wordOffset, 9u);
  EXPECT_EQ(b.functions[1].line, 8);
}

TEST(ListingReader, ReadsJoinBlocksPastedIntoAProgram) {
  // LF line ends, BASIC lines around and between the blocks, keywords in another case.
  const char* text =
      "10 PRINT \"hello\"\n"
      "Dim a%\n"
      "'  File demo.bas  written 01-Jan-1970  00:00:00\n"
      "'\n"
      "CFunction Delay\n"
      "    00000000\n"
      "    40024800 03E00008 00000000 \n"
      "End CFunction\n"
      "'\n"
      "a% = 5\n"
      "cfunction BBStart\n"
      "    00000000\n"
      "    27bdffe0 03e00008\n"
      "end cfunction\n"
      "PRINT a%\n";
  auto r = ReadListing(text);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->blocks.size(), 2u);
  EXPECT_EQ(r->blocks[0].name, "Delay");
  EXPECT_EQ(r->blocks[0].words.size(), 3u);
  // Function names come from the quoted lines inside a block, and these blocks have none.
  EXPECT_TRUE(r->blocks[0].functions.empty());
  EXPECT_EQ(r->blocks[1].name, "BBStart");
  EXPECT_EQ(r->blocks[1].words[0], 0x27BDFFE0u);
  // The lookup ignores case and returns a pointer to the element in the given vector, or null when
  // no block matches.
  EXPECT_EQ(FindBlock(r->blocks, "bbstart"), &r->blocks[1]);
  EXPECT_EQ(FindBlock(r->blocks, "main"), nullptr);
}

// A CR alone ends a line, as CR LF and LF do: a program saved with CRs only has its blocks, and
// the lines are counted alike.
TEST(ListingReader, ALoneCrEndsALine) {
  auto r = ReadListing("Print 1\rCFunction img\r 00000000 03E00008\r\nEnd CFunction\rPrint 2\r\nCFunction b\n"
                       " 00000000 00000001\rEnd CFunction\r");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->blocks.size(), 2u);
  EXPECT_EQ(r->blocks[0].name, "img");
  EXPECT_EQ(r->blocks[0].line, 2u);
  EXPECT_EQ(r->blocks[0].words, std::vector<std::uint32_t>{0x03E00008u});
  EXPECT_EQ(r->blocks[1].name, "b");
  EXPECT_EQ(r->blocks[1].line, 6u);
  // One entry for each code word; the entry word on the same line gets none.
  EXPECT_EQ(r->blocks[1].wordLines, std::vector<std::uint32_t>{7u});
}

TEST(ListingReader, MalformedBlocksNameTheirLine) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* says;
  };
  // A block that is never closed is reported at its header. An entry word out of range is reported
  // at End CFunction, where the number of code words is known: with two words only 0 and 1 are
  // valid, so 2 is refused.
  const Case cases[] = {
      {"CFunction a\n  00000000\n  0000000G\nEnd CFunction\n", 3, "0000000G"},
      {"CFunction a\n  00000000\n  1234\nEnd CFunction\n", 3, "eight-digit"},
      {"CFunction a\n  00000000 00000001\n", 1, "no \"End CFunction\""},
      {"CFunction a\n  00000000 00000001\nCFunction b\n", 3, "inside block a"},
      {"x = 1\nEnd CFunction\n", 2, "outside"},
      {"CFunction\n  00000000\nEnd CFunction\n", 1, "without a name"},
      {"CFunction a\n  'only a comment\nEnd CFunction\n", 3, "no entry word"},
      {"CFunction a\n  00000002\n  00000000 00000000\nEnd CFunction\n", 4, "beyond its 2 code words"},
  };
  for (const Case& c : cases) {
    auto r = ReadListing(c.text);
    EXPECT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text;
    EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
  }
}

}  // namespace
}  // namespace cfsim

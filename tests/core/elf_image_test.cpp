#include "elf_image.h"

#include <gtest/gtest.h>

#include "elf_builder.h"
#include "test_log.h"

namespace cfconv {
namespace {

using namespace cfconv::testing;

struct ReadResult {
  ImageSummary summary;
  std::vector<std::string> log;
};

ReadResult Read(const std::vector<std::uint8_t>& bytes, FunctionTable& table) {
  RecordingLog log;
  SourceFile source = SourceOf(bytes);
  ImageSummary summary = ReadImage(source, Length(source), "    ", table, log.view());
  return {summary, log.lines};
}

std::vector<std::string> Names(const FunctionTable& table, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(table.rows[i].address + " " + table.rows[i].name);
  return names;
}

TEST(ReadImage, TakesTheFirstTextSectionAndListsGlobalFunctionsInSymbolOrder) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {1, 2, 3, 4})
      .Text(0xBFC00000, {5, 6}, ".text")
      .Text(0x9D001000, {7}, ".text");
  elf.Function("second", 0x9D000008)
      .Function("_start", 0xBFC00000)
      .Function("__pic32_software_reset", 0xBFC00004)
      .Function("weak", 0x9D000000, kWeakFunc)
      .Function("local", 0x9D000000, kLocalFunc)
      .Function("object", 0x9D000000, kGlobalObject)
      .Function("main", 0x9D00000C)
      .Function("undefined", 0)
      .Function("inLaterText", 0x9D001000)
      .Function("first", 0x9D000000);
  FunctionTable table;
  ReadResult r = Read(elf.Build(), table);

  EXPECT_EQ(r.summary.textAddress, "9D000000");
  EXPECT_EQ(r.summary.textOffset, 52u);
  EXPECT_EQ(r.summary.textSize, 16u);
  EXPECT_EQ(r.summary.functionCount, 5u);
  EXPECT_EQ(r.summary.mainAddress, "9D00000C");
  EXPECT_EQ(Names(table, 5), (std::vector<std::string>{"9D000008 second", "9D00000C main", "00000000 undefined",
                                                        "9D001000 inLaterText", "9D000000 first"}));
  EXPECT_EQ(r.log, (std::vector<std::string>{"'  Functions found:", "'  Address    Function", "'  9D000008  second",
                                              "'  9D00000C  main", "'  00000000  undefined",
                                              "'  9D001000  inLaterText", "'  9D000000  first", ""}));
}

TEST(ReadImage, ReadsNamesByteForByteAsCharacterCodes) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function("caf\xE9\x80", 0x9D000000);
  FunctionTable table;
  Read(elf.Build(), table);
  EXPECT_EQ(table.rows[0].name, "caf\xC3\xA9\xC2\x80");  // U+00E9 and U+0080 in UTF-8
}

TEST(ReadImage, SymbolWalkStopsAtANamePastTheEndOfTheFile) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function("before", 0x9D000000);
  elf.symbols.push_back({"", 0x9D000010, kGlobalFunc, kNameAtEndOfFile});   // passes, reads as ""
  elf.symbols.push_back({"", 0x9D000020, kLocalFunc, kNamePastEndOfFile});  // ends the walk
  elf.Function("after", 0x9D000000);
  FunctionTable table;
  ReadResult r = Read(elf.Build(), table);
  EXPECT_EQ(Names(table, r.summary.functionCount), (std::vector<std::string>{"9D000000 before", "9D000010 "}));
  EXPECT_EQ(r.log[3], "'  9D000010  ");
}

TEST(ReadImage, IgnoresAPartialSymbolEntry) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function("a", 0x9D000000).Function("b", 0x9D000004);
  elf.symbolTableSizeAdjust = -1;  // the last entry is one byte short
  FunctionTable table;
  EXPECT_EQ(Read(elf.Build(), table).summary.functionCount, 1u);
}

TEST(ReadImage, MissingSectionsFallBackToTheNullSection) {
  FunctionTable table;
  {
    ElfBuilder elf;
    elf.Text(0x9D000000, {0}, ".data").Function("f", 0x9D000000);
    ReadResult r = Read(elf.Build(), table);
    EXPECT_EQ(r.summary.textAddress, "00000000");
    EXPECT_EQ(r.summary.textOffset, 0u);
    EXPECT_EQ(r.summary.textSize, 0u);
    EXPECT_EQ(r.summary.functionCount, 1u);
  }
  {
    ElfBuilder elf;
    elf.Text(0x9D000000, {0}).Function("f", 0x9D000000);
    elf.withSymbolTable = false;
    EXPECT_EQ(Read(elf.Build(), table).summary.functionCount, 0u);
  }
  {
    // Without a string table the name offsets count from the start of the file: offset 1 is "ELF".
    ElfBuilder elf;
    elf.Text(0x9D000000, {0});
    elf.symbols.push_back({"", 0x9D000000, kGlobalFunc, 1});
    elf.withStringTable = false;
    ReadResult r = Read(elf.Build(), table);
    ASSERT_EQ(r.summary.functionCount, 1u);
    EXPECT_EQ(table.rows[0].name.substr(0, 3), "ELF");
  }
}

TEST(ReadImage, EmptyFileGivesAnEmptySummary) {
  FunctionTable table;
  ReadResult r = Read({}, table);
  EXPECT_EQ(r.summary.textAddress, "00000000");
  EXPECT_EQ(r.summary.textSize, 0u);
  EXPECT_EQ(r.summary.functionCount, 0u);
  EXPECT_EQ(r.summary.mainAddress, "");
  EXPECT_EQ(r.log.size(), 3u);
}

TEST(ReadImage, TableGrowsPastItsRowsAndKeepsRowsBeyondARunsCount) {
  ElfBuilder many;
  many.Text(0x9D000000, {0});
  for (int i = 0; i < 150; ++i) many.Function("f" + std::to_string(i), 0x9D000000 + 4 * i);
  FunctionTable table;
  EXPECT_EQ(Read(many.Build(), table).summary.functionCount, 150u);
  ASSERT_EQ(table.rows.size(), 150u);
  EXPECT_EQ(table.rows[100].name, "f100");
  EXPECT_EQ(table.rows[149].address, "9D000254");

  ElfBuilder few;
  few.Text(0x9D000000, {0}).Function("only", 0x9D000000);
  EXPECT_EQ(Read(few.Build(), table).summary.functionCount, 1u);
  EXPECT_EQ(table.rows[0].name, "only");
  EXPECT_EQ(table.rows[1].name, "f1");
}

TEST(ReadImage, LaterMainReplacesAnEarlierOne) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0, 0}).Function("main", 0x9D000000).Function("main", 0x9D000004);
  FunctionTable table;
  EXPECT_EQ(Read(elf.Build(), table).summary.mainAddress, "9D000004");
}

TEST(CheckElfIdentification, RefusesWhatIsNotAnElf32LittleEndianImage) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0});
  auto good = elf.Build();
  EXPECT_FALSE(CheckElfIdentification(SourceOf(good)));
  auto wide = good;
  wide[4] = 2;
  auto big = good;
  big[5] = 2;
  EXPECT_EQ(*CheckElfIdentification(SourceOf(wide)), "not a 32-bit ELF image");
  EXPECT_EQ(*CheckElfIdentification(SourceOf(big)), "not a little-endian ELF image");
  EXPECT_EQ(*CheckElfIdentification(SourceOf({})), "not an ELF image");
  EXPECT_EQ(*CheckElfIdentification(SourceOf({'#', '!', '/', 'b', 'i', 'n'})), "not an ELF image");
}

}  // namespace
}  // namespace cfconv

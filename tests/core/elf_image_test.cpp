#include "elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  auto read = ReadImage(source, "    ", table, log.view());
  EXPECT_TRUE(read) << read.error().message;
  return {read ? read->summary : ImageSummary{}, log.lines};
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

TEST(ReadImage, CutsNamesAt255Bytes) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function(std::string(300, 'n'), 0x9D000000);
  FunctionTable table;
  Read(elf.Build(), table);
  EXPECT_EQ(table.rows[0].name, std::string(255, 'n'));
}

// The walk reads names from the string table's bytes at hand, the table and room for a whole name
// past its end. A name that begins in that room and runs on past it, or that lies beyond it, is
// read from the file all the same: whole, and alike when the file is read range by range.
TEST(ReadImage, ReadsNamesThatRunPastTheStringTablesRoom) {
  const std::string longName(250, 'l');
  ElfBuilder elf;
  elf.Text(0x9D000000, {0, 0, 0})
      .Function("inside", 0x9D000000)     // at 1
      .Function(longName, 0x9D000004)     // at 8: its 255 bytes run 7 past the room
      .Function("beyond", 0x9D000008)     // at 259, past the room
      .Function("localBeyond", 0x9D000008, kLocalFunc);
  elf.stringTableSizeAdjust = -(266 + 12 - 1);  // the table claims its first byte only: room to 256
  const std::vector<std::uint8_t> image = elf.Build();

  SourceFile inMemory = SourceOf(image);
  RangeReader read = [&image](std::uint64_t offset, std::size_t size) -> io::IoResult<io::SourceBytes> {
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(image.size(), offset + size));
    return io::SourceBytes(std::vector<std::uint8_t>(image.begin() + offset, image.begin() + end));
  };
  SourceFile byRanges(image.size(), io::SourceBytes(std::vector<std::uint8_t>(image.begin(), image.begin() + 64)),
                      read);
  for (SourceFile* source : {&inMemory, &byRanges}) {
    FunctionTable table;
    RecordingLog log;
    auto result = ReadImage(*source, "    ", table, log.view());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(Names(table, result->summary.functionCount),
              (std::vector<std::string>{"9D000000 inside", "9D000004 " + longName, "9D000008 beyond"}));
    const std::vector<CodeSymbol> labels = result->check.readLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].name, "localBeyond");
    EXPECT_FALSE(source->changed());
  }
}

// Every refusal of the reader says where in the file the fault lies and what it found there.
TEST(ReadImage, RefusalsCarryTheOffsetAndTheValue) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function("f", 0x9D000000);
  auto image = elf.Build();
  Put16(image, 18, 62);
  FunctionTable table;
  table.rows[0].name = "kept";
  RecordingLog log;
  SourceFile source = SourceOf(image);
  auto read = ReadImage(source, "    ", table, log.view());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().offset, 0x12u);
  EXPECT_EQ(read.error().value, 62u);
  EXPECT_EQ(read.error().message,
            "e_machine at offset 0x12 is 62 (x86-64), not 8 (MIPS): the image is not built for a PIC32");
  EXPECT_TRUE(log.lines.empty());  // nothing logged and the table left as it was
  EXPECT_EQ(table.rows[0].name, "kept");

  image = elf.Build();
  const std::size_t textHeader = SectionHeaderAt(image, 1);
  Put32(image, textHeader + 16, 0xFFFFFFF0);  // sh_offset: the sum with sh_size wraps in 32 bits
  source = SourceOf(image);
  read = ReadImage(source, "    ", table, log.view());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().offset, textHeader + 16);
  EXPECT_EQ(read.error().value, 0xFFFFFFF0u);
}

// The text's size is told before the symbols are read (so that a caller can start work beside
// the reading), once; a refused header tells nothing.
TEST(ReadImage, TellsTheTextsSizeBeforeTheSymbols) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {1, 2, 3}).Function("main", 0x9D000000);
  FunctionTable table;
  RecordingLog log;
  std::vector<std::string> seen;
  const LogView view = log.view();
  LogView watched = view;
  watched.appendLine = [&](std::string_view line) {
    seen.push_back(std::string(line));
    view.appendLine(line);
  };
  auto told = [&](std::uint32_t size) { seen.push_back("text " + std::to_string(size)); };
  SourceFile source = SourceOf(elf.Build());
  ASSERT_TRUE(ReadImage(source, "    ", table, watched, told));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "text 12");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "text 12"), 1);

  auto image = elf.Build();
  Put16(image, 18, 62);
  seen.clear();
  source = SourceOf(image);
  EXPECT_FALSE(ReadImage(source, "    ", table, watched, told));
  EXPECT_TRUE(seen.empty());
}

TEST(ReadElfHeader, NeedsOnlyTheHeaderAndTheFileLength) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0}).Function("f", 0x9D000000);
  const auto image = elf.Build();
  std::span<const std::uint8_t> head(image.data(), kElfHeaderSize);
  EXPECT_TRUE(ReadElfHeader(head, image.size()));
  auto shortFile = ReadElfHeader(head, 60);  // the section header table would lie past the end
  ASSERT_FALSE(shortFile);
  EXPECT_NE(shortFile.error().message.find("runs past the end of the file (60 bytes)"), std::string::npos);
  std::vector<std::uint8_t> zeros(kElfHeaderSize, 0);
  EXPECT_EQ(ReadElfHeader(zeros, 1u << 30).error().message, "not an ELF image");
}

// What the CFunction check reads: every section, the accepted functions with their sizes, the
// objects kept in the text, the text's own bytes, and the other named symbols on demand.
TEST(ReadImage, GivesTheCheckItsInput) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x11, 0x22, 0x33, 0x44});
  elf.sections.push_back({".rodata", 0x9D000010, {1, 2, 3, 4}, 1, 2});
  elf.symbols.push_back({"table", 0x9D000008, 0x01, -1, 8});  // a local object in the text
  elf.symbols.push_back({"message", 0x9D000010, kGlobalObject, -1, 4});  // in .rodata: not in the text
  elf.symbols.push_back({"main", 0x9D000000, kGlobalFunc, -1, 8});
  FunctionTable table;
  RecordingLog log;
  SourceFile source = SourceOf(elf.Build());  // the check's text is a view of its bytes
  auto read = ReadImage(source, "    ", table, log.view());
  ASSERT_TRUE(read);
  const CheckInput& check = read->check;
  EXPECT_EQ(check.textAddress, 0x9D000000u);
  EXPECT_EQ(std::vector<std::uint8_t>(check.text.begin(), check.text.end()),
            WordsToBytes({0x11, 0x22, 0x33, 0x44}));
  ASSERT_EQ(check.sections.size(), 6u);
  EXPECT_EQ(check.sections[2].name, ".rodata");
  EXPECT_TRUE(check.sections[2].allocated);
  EXPECT_FALSE(check.sections[2].executable);
  EXPECT_TRUE(check.sections[1].executable);
  EXPECT_FALSE(check.sections[3].allocated);  // .shstrtab
  ASSERT_EQ(check.objects.size(), 1u);
  EXPECT_EQ(check.objects[0].name, "table");
  EXPECT_EQ(check.objects[0].size, 8u);
  ASSERT_EQ(check.functions.size(), 1u);
  EXPECT_EQ(check.functions[0].size, 8u);
  EXPECT_EQ(check.mainAddress, 0x9D000000u);
  // The other named symbols are read only when a message needs a name.
  EXPECT_TRUE(check.labels.empty());
  ASSERT_TRUE(check.readLabels);
  const std::vector<CodeSymbol> labels = check.readLabels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].name, "message");
  EXPECT_EQ(labels[0].address, 0x9D000010u);
}

}  // namespace
}  // namespace cfconv

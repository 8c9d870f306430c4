#include "conversion.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "elf_builder.h"
#include "outcome_lines.h"
#include "test_files.h"
#include "test_log.h"
#include "text_encoding.h"

namespace cfconv {
namespace {

using namespace cfconv::testing;
namespace fs = std::filesystem;

void WriteImage(const fs::path& path, const ElfBuilder& elf) { WriteFile(path, elf.Build()); }

ElfBuilder SmallImage(const std::string& name = "touch") {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0, 0x03E00008}).Function(name, 0x9D000000).Function("main", 0x9D00000C);
  return elf;
}

class RunConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path;
    source_ = dir_ / "touch.elf";
    destination_ = dir_ / "touch.bas";
    state_.sourcePath = source_;
    state_.destinationPath = destination_;
    state_.baseName = "touch";
    io_.log = log_.view();
    io_.setClipboard = [this](const std::string& text) {
      clipboard_ = text;
      return clipboardWorks_;
    };
    io_.now = [] { return LocalDateTime{2026, 12, 22, 9, 30, 0}; };
  }
  RunOutcome Run(ConversionMode mode = ConversionMode::Merge) { return RunConversion(mode, state_, table_, io_); }

  TemporaryFolder folder_;
  fs::path dir_, source_, destination_;
  ConverterState state_;
  FunctionTable table_;
  RecordingLog log_;
  std::optional<std::string> clipboard_;
  bool clipboardWorks_ = true;
  ConversionIo io_;
};

TEST_F(RunConversionTest, DeliversTheListingToFileClipboardAndLog) {
  WriteImage(source_, SmallImage());
  WriteFile(destination_, std::string(100000, 'x'));  // an older, longer content
  RunOutcome outcome = Run();

  ASSERT_TRUE(outcome.delivered);
  EXPECT_TRUE(PaneLines(outcome).empty());
  const std::string expected =
      "'  File touch.bas  written 22-Dec-2026  09:30:00\r\n'\r\nCFunction touch\r\n    00000003\r\n"
      "    'touch\r\n    27BDFFE8 0411FFFE 00000000 \r\n    'main\r\n    03E00008 \r\nEnd CFunction\r\n";
  EXPECT_EQ(outcome.listing, expected);
  EXPECT_EQ(ReadFile(destination_), expected);
  EXPECT_EQ(clipboard_, expected);
  std::vector<std::string> opening(log_.lines.begin(), log_.lines.begin() + 8);
  EXPECT_EQ(opening, (std::vector<std::string>{"'  processing " + source_.string(),
                                               "'  saving to  " + destination_.string(), " ",
                                               "'  Using merge Mode", " ", "'  Functions found:",
                                               "'  Address    Function", "'  9D000000  touch"}));
  EXPECT_EQ(log_.lines.size(), 8u + 2 + 9 + 2);
  EXPECT_EQ(log_.lines.back(), " ");
}

TEST_F(RunConversionTest, SecondRunInTheOtherModeRewritesBoth) {
  WriteImage(source_, SmallImage());
  Run(ConversionMode::Merge);
  RunOutcome join = Run(static_cast<ConversionMode>(2));  // any value but 1 is Join
  EXPECT_EQ(log_.lines[3], "'  Using join Mode");
  EXPECT_NE(join.listing.find("CFunction touch\r\n    00000000\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(destination_), join.listing);
  EXPECT_EQ(clipboard_, join.listing);
}

TEST_F(RunConversionTest, WithoutASourceNothingHappens) {
  log_.lines = {"earlier"};
  state_.sourcePath = "";
  WriteFile(destination_, "kept");
  EXPECT_FALSE(Run().ran);
  EXPECT_EQ(ReadFile(destination_), "kept");
  EXPECT_EQ(log_.lines, std::vector<std::string>{"earlier"});
  EXPECT_FALSE(clipboard_);
  int fd = open(destination_.c_str(), O_RDONLY);  // the run left the destination closed
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);

  fs::remove(destination_);
  Run();
  state_.destinationPath = "";
  Run();
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(RunConversionTest, WithoutADestinationTheListingGoesToTheClipboardOnly) {
  WriteImage(source_, SmallImage());
  state_.destinationPath = "";
  RunOutcome outcome = Run();
  EXPECT_EQ(log_.lines[1], "'  saving to  ");
  EXPECT_EQ(clipboard_, outcome.listing);
  EXPECT_FALSE(fs::exists(destination_));
}

// A source that cannot be converted is refused after the opening lines: the destination keeps its
// content (or stays absent) and the clipboard is untouched.
TEST_F(RunConversionTest, RefusesSourcesThatCannotBeConverted) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string expectedLine;
  } cases[] = {
      {"missing", [] {}, ": No such file or directory"},
      {"not ELF", [this] { WriteFile(source_, "#!/bin/sh\necho hello\n"); }, ": not an ELF image"},
      {"empty", [this] { WriteFile(source_, ""); }, ": not an ELF image"},
      {"folder", [this] { fs::create_directory(source_); }, ": it is a folder"},
      {"text past the end",
       [this] {
         // The text section's size (in section header 1) made to reach far beyond the file.
         auto bytes = SmallImage().Build();
         std::uint32_t shoff = bytes[32] | bytes[33] << 8 | bytes[34] << 16 | bytes[35] << 24;
         bytes[shoff + 40 + 20] = 0xFF;
         bytes[shoff + 40 + 21] = 0xFF;
         WriteFile(source_, std::string(bytes.begin(), bytes.end()));
       },
       "runs past the end of the file"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source_);
    fs::remove(destination_);
    clipboard_.reset();
    c.prepare();
    RunOutcome outcome = Run();
    EXPECT_TRUE(outcome.refused);
    ASSERT_EQ(PaneLines(outcome).size(), 1u);
    EXPECT_NE(PaneLines(outcome)[0].find(source_.string()), std::string::npos) << PaneLines(outcome)[0];
    EXPECT_NE(PaneLines(outcome)[0].find(c.expectedLine), std::string::npos) << PaneLines(outcome)[0];
    EXPECT_EQ(log_.lines.back(), PaneLines(outcome)[0]);
    EXPECT_EQ(log_.lines[0], "'  processing " + source_.string());
    EXPECT_FALSE(fs::exists(destination_));
    EXPECT_FALSE(clipboard_);
  }
}

// The reader reads what the headers name and nothing else: a gigabyte of zeros is refused from
// its first bytes, and a small image padded to a gigabyte reads about its own size.
TEST_F(RunConversionTest, ReadsOnlyTheRangesTheHeadersName) {
  std::uint64_t asked = 0;
  const io::FileAccess system = io::SystemFileAccess();
  io_.files.readRange = [&](const io::OpenSource& source, std::uint64_t offset, std::size_t size) {
    asked += size;
    return system.readRange(source, offset, size);
  };
  auto padTo1GiB = [this] {
    int fd = open(source_.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);  // sparse: no disk, and no time to make it
    close(fd);
  };
  padTo1GiB();
  RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(PaneLines(outcome)[0], "'  cannot convert " + source_.string() + ": not an ELF image");
  EXPECT_EQ(asked, 0u);
  fs::remove(source_);

  WriteImage(source_, SmallImage());
  const RunOutcome small = Run();
  ASSERT_TRUE(small.delivered);
  padTo1GiB();
  asked = 0;
  const RunOutcome padded = Run();
  ASSERT_TRUE(padded.delivered);
  EXPECT_EQ(padded.listing, small.listing);
  EXPECT_LT(asked, 4096u);
}

// An image of many pages, with words of every kind, in a file: read through its mapping, then
// handed over as bytes in memory.
TEST_F(RunConversionTest, MappedSourceGivesTheListingOfTheSameBytesInMemory) {
  std::vector<std::uint32_t> words(20000);
  std::uint32_t x = 12345;
  for (auto& w : words) w = x = x * 1103515245u + 12345u;
  ElfBuilder elf;
  elf.Text(0x9D000000, words).Function("touch", 0x9D000000).Function("main", 0x9D000100);
  WriteImage(source_, elf);
  RunOutcome mapped = Run();
  ASSERT_TRUE(mapped.delivered);

  io_.files.openSource = [&](const std::string&) -> io::IoResult<io::OpenSource> {
    io::OpenSource source;
    source.bytes = elf.Build();
    return source;
  };
  RunOutcome inMemory = Run();
  EXPECT_EQ(mapped.listing, inMemory.listing);
  EXPECT_EQ(PaneLines(mapped), PaneLines(inMemory));
  EXPECT_EQ(mapped.findings.size(), inMemory.findings.size());
}

// Another program cuts the source short after it was mapped: the pages past its new end read as
// zeros, and the run refuses instead of delivering a listing made of them.
TEST_F(RunConversionTest, SourceMadeShorterWhileItIsReadIsRefused) {
  ElfBuilder big;
  big.Text(0x9D000000, std::vector<std::uint32_t>(64 * 1024, 0x27BDFFE8)).Function("main", 0x9D000000);
  WriteImage(source_, big);
  WriteFile(destination_, "old content");
  // Cut short before the reader reads one of its ranges: the section headers (1), the text (3,
  // mapped), the symbols' names (4); or right after the text was mapped (-3).
  const io::FileAccess system = io::SystemFileAccess();
  int cut = 0, reads = 0;
  io_.files.readRange = [&](const io::OpenSource& source, std::uint64_t offset, std::size_t size) {
    ++reads;
    if (reads == cut) {
      EXPECT_EQ(truncate(source_.c_str(), 300), 0);
    }
    auto read = system.readRange(source, offset, size);
    if (reads == -cut) {
      EXPECT_EQ(truncate(source_.c_str(), 300), 0);
    }
    return read;
  };
  for (auto [mode, at] : {std::pair{ConversionMode::Merge, -3}, {ConversionMode::Join, -3}, {ConversionMode::Merge, 1},
                          {ConversionMode::Merge, 3}, {ConversionMode::Join, 4}}) {
    SCOPED_TRACE(at);
    WriteImage(source_, big);
    reads = 0;
    cut = at;
    RunOutcome outcome = Run(mode);
    EXPECT_TRUE(outcome.refused);
    EXPECT_FALSE(outcome.delivered);
    ASSERT_EQ(PaneLines(outcome).size(), 1u);
    EXPECT_EQ(PaneLines(outcome)[0], "'  cannot read the source " + source_.string() +
                                       ": it changed while it was read (made shorter by another program)");
    EXPECT_EQ(ReadFile(destination_), "old content");
    EXPECT_FALSE(clipboard_);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no leftover
  }
}

// Another program writes the source while its listing is made: cuts it short (the pages past the
// new end read as zeros, which only the mapping sees: the stamp check is left out here), or
// rewrites it in place at its length, as an editor or a build does (which no page fault shows).
// Either way the run refuses, naming the change, and delivers nothing.
TEST_F(RunConversionTest, SourceWrittenWhileItsListingIsMadeIsRefused) {
  ElfBuilder big;
  big.Text(0x9D000000, std::vector<std::uint32_t>(64 * 1024, 0x27BDFFE8)).Function("main", 0x9D000000);
  const std::vector<std::uint8_t> image = big.Build();
  const auto rewrite = [&] {
    // Past the coarse clock's tick, so that the times show the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int fd = open(source_.c_str(), O_WRONLY);
    const std::vector<std::uint8_t> zeros(image.size() - 8192);
    EXPECT_EQ(pwrite(fd, zeros.data(), zeros.size(), 4096), static_cast<ssize_t>(zeros.size()));
    close(fd);
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    bool stampChecked;
    std::string why;
  } cases[] = {
      {"cut short", [&] { EXPECT_EQ(truncate(source_.c_str(), 300), 0); }, false, "made shorter by another program"},
      {"rewritten in place", rewrite, true, "written by another program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(source_, image);
    WriteFile(destination_, "old content");
    io_.files = io::SystemFileAccess();
    if (!c.stampChecked) io_.files.confirmSource = nullptr;
    const auto write = io_.files.writeChunk;
    bool written = false;
    io_.files.writeChunk = [&](io::OpenDestination& destination, std::string_view bytes) {
      if (!std::exchange(written, true)) c.write();
      return write(destination, bytes);
    };
    RunOutcome outcome = Run();
    EXPECT_TRUE(written);
    EXPECT_TRUE(outcome.refused);
    ASSERT_EQ(PaneLines(outcome).size(), 1u);
    EXPECT_EQ(PaneLines(outcome)[0], "'  cannot read the source " + source_.string() + ": it changed while it was read (" +
                                      c.why + ")");
    EXPECT_EQ(ReadFile(destination_), "old content");
  }
}

TEST_F(RunConversionTest, BaseNameWithAControlCharacterIsRefusedAndANonBasicNameWarned) {
  WriteImage(source_, SmallImage());
  state_.baseName = "touch\r\nRUN";
  RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.refused);
  ASSERT_EQ(PaneLines(outcome).size(), 1u);
  EXPECT_EQ(PaneLines(outcome)[0], "'  cannot convert " + source_.string() +
                                    ": the name \"touch\\x0D\\x0ARUN\" (from --name or the destination's file name) "
                                    "has the control character 0x0D: it cannot be written into a listing");
  EXPECT_FALSE(fs::exists(destination_));
  EXPECT_FALSE(clipboard_);

  state_.baseName = "touch panel";  // from a file name with a space
  outcome = Run();
  EXPECT_TRUE(outcome.delivered);
  EXPECT_TRUE(outcome.warned);
  ASSERT_EQ(PaneLines(outcome).size(), 1u);
  EXPECT_EQ(PaneLines(outcome)[0].rfind("'  warning: the CFunction name \"touch panel\" is not a BASIC name", 0), 0u);
  EXPECT_NE(outcome.listing.find("CFunction touch panel\r\n"), std::string::npos);  // the listing as ever
  EXPECT_EQ(log_.lines.back(), PaneLines(outcome)[0]);
  EXPECT_TRUE(Run(ConversionMode::Join).messages.empty());  // Join's blocks are named after the functions
}

// A text that ends at the top of the address space is converted and checked like any other.
TEST_F(RunConversionTest, TextAtTheTopOfTheAddressSpaceIsListedAndChecked) {
  ElfBuilder elf;
  elf.Text(0xFFFFFFF0, {0x03E00008, 0, 0x0000000D, 0}).Function("main", 0xFFFFFFF0).Function("high", 0xFFFFFFF8);
  WriteImage(source_, elf);
  RunOutcome outcome = Run();
  ASSERT_TRUE(outcome.delivered);
  EXPECT_NE(outcome.listing.find("    'high\r\n    0000000D 00000000 \r\nEnd CFunction\r\n"), std::string::npos);
  ASSERT_EQ(outcome.findings.size(), 1u);
  EXPECT_EQ(outcome.findings[0].address, 0xFFFFFFF8u);
  EXPECT_EQ(outcome.findings[0].instruction, "break");
}

// Out of memory inside the check, while it reads the names for its messages from the file, ends
// the run as out of memory anywhere else does: one line, nothing delivered. (cfconv-cli's tests
// run whole conversions under an address-space limit.)
TEST_F(RunConversionTest, OutOfMemoryInsideTheCheckIsTheRunsOneLine) {
  // A text large enough for the check's threads, with calls out of the listing all through it,
  // and a label whose name lies past the end of the string table, so that the check's messages
  // read it from the file.
  std::vector<std::uint32_t> words(64 * 1024, 0);
  for (std::size_t k = 0; k < words.size(); k += 1024) words[k] = 0x0F7F0000;  // calls 9DFC0000
  ElfBuilder elf;
  elf.Text(0x9D000000, words).Function("main", 0x9D000000);
  elf.symbols.push_back({"far", 0x9DFC0000, kLocalFunc});
  std::vector<std::uint8_t> image = elf.Build();
  const std::uint32_t strings = Get32(image, SectionHeaderAt(image, elf.StringTableIndex()) + 16);
  const std::uint32_t symbols = Get32(image, SectionHeaderAt(image, elf.SymbolTableIndex()) + 16);
  image.resize(image.size() + 4096, 0);
  const std::string far = "faraway";
  std::copy(far.begin(), far.end(), image.end() - 100);
  Put32(image, symbols + 16 * elf.symbols.size(), static_cast<std::uint32_t>(image.size() - 100 - strings));
  WriteFile(source_, std::string(image.begin(), image.end()));
  WriteFile(destination_, "old content");

  // The file reads as ever until the listing begins; from then on, every read runs out of memory.
  bool listing = false;
  const auto view = log_.view();
  io_.log.appendLine = [&](std::string_view line) {
    listing = listing || line.rfind("'  File ", 0) == 0;
    view.appendLine(line);
  };
  const io::FileAccess system = io::SystemFileAccess();
  std::atomic<int> outOfMemory{0};
  io_.files.readRange = [&](const io::OpenSource& source, std::uint64_t offset, std::size_t size) {
    if (listing) {
      ++outOfMemory;
      throw std::bad_alloc();
    }
    return system.readRange(source, offset, size);
  };
  for (auto mode : {ConversionMode::Merge, ConversionMode::Join}) {
    outOfMemory = 0;
    clipboard_.reset();
    RunOutcome outcome = Run(mode);
    EXPECT_GT(outOfMemory, 0);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(PaneLines(outcome), std::vector<std::string>{"'  cannot convert " + source_.string() + ": out of memory"});
    EXPECT_EQ(ReadFile(destination_), "old content");
    EXPECT_FALSE(clipboard_);
  }
}

// Names that only messages show, a local function's and a section's, cannot forge a line or drive
// the terminal: their control characters are shown as the refusal of a function name shows them.
TEST_F(RunConversionTest, NamesInMessagesHaveTheirControlCharactersEscaped) {
  ElfBuilder elf;
  // main calls lbl outside the listing, and takes the address of a constant in the odd section.
  elf.Text(0x9D000000, {0x0F400400, 0, 0x3C049D00, 0x24842000, 0x03E00008, 0}).Function("main", 0x9D000000);
  elf.sections.push_back({".text.lbl", 0x9D001000, WordsToBytes({0x03E00008, 0}), 1, 6});
  elf.sections.push_back({".rodata\x1B[2J", 0x9D002000, {1, 2, 3, 4}, 1, 2});
  elf.symbols.push_back({"lbl\r\nEnd CFunction\x1B[2J", 0x9D001000, kLocalFunc, -1, 8});
  WriteImage(source_, elf);
  RunOutcome outcome = Run();
  ASSERT_TRUE(outcome.delivered);
  std::string messages;
  for (const auto& finding : outcome.findings) messages += finding.message + "\n";
  EXPECT_NE(messages.find("lbl\\x0D\\x0AEnd CFunction\\x1B[2J at 9D001000"), std::string::npos) << messages;
  EXPECT_NE(messages.find(".rodata\\x1B[2J"), std::string::npos) << messages;
  for (const auto& line : log_.lines)
    EXPECT_FALSE(FindControlCharacter(line)) << line;
  for (const auto& finding : outcome.findings) EXPECT_FALSE(FindControlCharacter(finding.message));
}

TEST(IsBasicName, LetterThenLettersDigitsAndUnderscoreUpTo32) {
  for (const char* good : {"a", "Touch", "FT6206_Read_Reg", "x1", "abcdefghijklmnopqrstuvwxyzABCDEF"})
    EXPECT_TRUE(IsBasicName(good)) << good;
  for (const char* bad : {"", "1x", "_x", "touch panel", "t\xC3\xA9", "a-b", "abcdefghijklmnopqrstuvwxyzABCDEFG"})
    EXPECT_FALSE(IsBasicName(bad)) << bad;
}

// 20 000 symbols that share one name of 4 095 bytes: the names are cut, and the listing stays
// within its bound of the image's size.
TEST_F(RunConversionTest, SharedLongNamesStayWithinTheListingsBound) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x03E00008, 0}).Function(std::string(4095, 'n'), 0x9D000000);
  for (int i = 0; i < 20000; ++i) elf.symbols.push_back({"", 0x9D000000, kGlobalFunc, 1});
  const auto image = elf.Build();
  WriteFile(source_, image);
  RunOutcome outcome = Run(ConversionMode::Join);
  ASSERT_TRUE(outcome.delivered);
  EXPECT_EQ(table_.rows[20000].name.size(), 255u);
  EXPECT_LT(outcome.listing.size(), ListingLimit(static_cast<std::int64_t>(image.size())));
}

TEST_F(RunConversionTest, CheckOnlyAndFatalWarningsDeliverNothing) {
  ElfBuilder noMain;  // Merge warns that the entry word is 00000000
  noMain.Text(0x9D000000, {0x03E00008, 0}).Function("touch", 0x9D000000);
  WriteImage(source_, noMain);
  RunOutcome checked = RunConversion(ConversionMode::Merge, state_, table_, io_, RunOptions{false, false});
  EXPECT_TRUE(checked.warned);
  EXPECT_FALSE(checked.delivered);
  EXPECT_FALSE(fs::exists(destination_));
  EXPECT_FALSE(clipboard_);

  RunOutcome fatal = RunConversion(ConversionMode::Merge, state_, table_, io_, RunOptions{true, true});
  EXPECT_FALSE(fatal.delivered);
  EXPECT_FALSE(fs::exists(destination_));
  EXPECT_FALSE(clipboard_);
  EXPECT_EQ(PaneLines(fatal).back(), "'  warnings are fatal in this run: nothing was delivered");

  EXPECT_TRUE(RunConversion(ConversionMode::Join, state_, table_, io_, RunOptions{true, true}).delivered);
}

// A table among the instructions, as CFUNCTION_WORDS makes it (bal over it, an object symbol on
// its words), holding words that would be wrong as code: a call out of a BAL's reach, a system
// call, an absolute jump. A run whose warnings are fatal delivers it, with its words as they are.
TEST_F(RunConversionTest, TableInTheCodeIsDeliveredWordForWord) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x04110005, 0, 0x0F4E6BB3, 0x0000000C, 0x08000000, 0x0F400000, 0x03E00008, 0x03E01025});
  elf.Function("main", 0x9D000000).Object("table_data", 0x9D000008, 16);
  WriteImage(source_, elf);
  RunOutcome outcome = RunConversion(ConversionMode::Merge, state_, table_, io_, RunOptions{true, true});
  EXPECT_TRUE(outcome.delivered);
  EXPECT_FALSE(outcome.warned);
  EXPECT_NE(outcome.listing.find("    04110005 00000000 0F4E6BB3 0000000C 08000000 0F400000 03E00008 03E01025 \r\n"),
            std::string::npos)
      << outcome.listing;
}

// A text of system calls: every word a finding. The run shows the first findings with their
// text and counts the rest in one last line; the count still makes the run one that warned.
// The text is large enough for the check to run beside the listing (the CLI's tests have small ones).
TEST_F(RunConversionTest, FindingsPastTheShownOnesAreCountedInOneLine) {
  const std::size_t words = std::max(kShownFindings, kCheckBesideListingBytes / 4) + 1500;
  ElfBuilder elf;
  elf.Text(0x9D000000, std::vector<std::uint32_t>(words, 0x0000000C)).Function("touch", 0x9D000000);
  elf.Function("main", 0x9D000000 + 4 * static_cast<std::uint32_t>(words - 1));
  WriteImage(source_, elf);
  RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.delivered);
  ASSERT_EQ(outcome.findings.size(), kShownFindings);
  EXPECT_EQ(outcome.findings.back().address, 0x9D000000 + 4 * (kShownFindings - 1));
  EXPECT_EQ(outcome.findingsNotShown, words - kShownFindings);
  EXPECT_EQ(log_.lines.back(), "'  warning: " + std::to_string(words - kShownFindings) + " more findings not shown");
  EXPECT_EQ(log_.lines[log_.lines.size() - 2], FindingLine(outcome.findings.back()));

  RunOutcome fatal = RunConversion(ConversionMode::Merge, state_, table_, io_, RunOptions{true, true});
  EXPECT_TRUE(fatal.warned);
  EXPECT_FALSE(fatal.delivered);
}

TEST(FindingLine, NamesTheAddressTheInstructionAndWhatGoesWrong) {
  EXPECT_EQ(FindingLine({0x9D000034, "j 0x9d000010", "J jumps to an absolute address; use b"}),
            "'  warning: 9D000034: j 0x9d000010: J jumps to an absolute address; use b");
}

TEST_F(RunConversionTest, SourceThatIsAlsoTheDestinationIsKept) {
  WriteImage(source_, SmallImage());
  const std::string image = ReadFile(source_);
  state_.destinationPath = source_;
  RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(ReadFile(source_), image);
  EXPECT_FALSE(clipboard_);
}

TEST_F(RunConversionTest, SourceCanBeReadByTwoRunsButNotWhileItIsWritten) {
  WriteImage(source_, SmallImage());
  int reader = open(source_.c_str(), O_RDONLY);  // another conversion reading the same image
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  EXPECT_TRUE(Run().delivered);
  close(reader);

  int writer = open(source_.c_str(), O_RDONLY);  // a run that has it as its destination
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  RunOutcome outcome = Run();
  close(writer);
  EXPECT_TRUE(outcome.refused);
  EXPECT_NE(PaneLines(outcome)[0].find("it is in use"), std::string::npos);
}

TEST_F(RunConversionTest, DestinationThatCannotBeWrittenStillReachesTheClipboard) {
  WriteImage(source_, SmallImage());
  WriteFile(destination_, "held");
  int holder = open(destination_.c_str(), O_RDONLY);  // another program holds the file
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  RunOutcome outcome = Run();
  close(holder);
  EXPECT_FALSE(outcome.refused);
  EXPECT_FALSE(outcome.delivered);
  ASSERT_EQ(PaneLines(outcome).size(), 1u);
  EXPECT_EQ(PaneLines(outcome)[0].rfind("'  cannot write the destination " + destination_.string(), 0), 0u);
  EXPECT_EQ(ReadFile(destination_), "held");
  EXPECT_EQ(clipboard_, outcome.listing);

  state_.destinationPath = dir_ / "no-such-folder" / "x.bas";
  EXPECT_FALSE(Run().delivered);
}

TEST_F(RunConversionTest, FailedWriteLeavesTheOldContentWhole) {
  ElfBuilder big;
  big.Text(0x9D000000, std::vector<std::uint32_t>(4096, 0x01234567)).Function("main", 0x9D000000);
  WriteImage(source_, big);
  WriteFile(destination_, "old content");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;  // the write fails part way with "File too large"
  setrlimit(RLIMIT_FSIZE, &small);
  RunOutcome outcome = Run();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(outcome.delivered);
  EXPECT_EQ(ReadFile(destination_), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no leftover
}

TEST_F(RunConversionTest, ListingStreamsIntoTheFileInChunksThatEndAtLineEnds) {
  // About 2.4 MB of listing, with a name above ASCII far from the start.
  ElfBuilder big;
  big.Text(0x9D000000, std::vector<std::uint32_t>(240000, 0x01234567))
      .Function("main", 0x9D000000)
      .Function("d\xE9j\xE0", 0x9D000000 + 4 * 200001);
  WriteImage(source_, big);
  std::vector<std::string> chunks;
  const auto write = io_.files.writeChunk;
  io_.files.writeChunk = [&](io::OpenDestination& destination, std::string_view bytes) {
    chunks.emplace_back(bytes);
    return write(destination, bytes);
  };
  RunOutcome kept = Run();
  ASSERT_TRUE(kept.delivered);
  const std::string file = ReadFile(destination_);
  EXPECT_EQ(file, ToWindows1252(kept.listing));
  EXPECT_NE(file.find("    'd\xE9j\xE0\r\n"), std::string::npos);
  ASSERT_GT(chunks.size(), 2u);
  for (std::size_t i = 1; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].substr(0, 2), "\r\n") << i;

  // Without the clipboard and with the listing not kept, the file is the same.
  io_.keepListing = false;
  io_.setClipboard = nullptr;
  RunOutcome streamed = Run();
  EXPECT_TRUE(streamed.delivered);
  EXPECT_TRUE(streamed.listing.empty());
  EXPECT_EQ(ReadFile(destination_), file);
}

TEST_F(RunConversionTest, NamesAboveAsciiAreUnicodeOnTheClipboardAndAnsiInTheFile) {
  WriteImage(source_, SmallImage("t\xE9l\x80"));
  RunOutcome outcome = Run();
  EXPECT_NE(clipboard_->find("'t\xC3\xA9l\xC2\x80\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(destination_).find("'t\xE9l?\r\n"), std::string::npos);
  EXPECT_TRUE(outcome.delivered);
}

TEST_F(RunConversionTest, ClipboardFailureIsReported) {
  WriteImage(source_, SmallImage());
  clipboardWorks_ = false;
  RunOutcome outcome = Run();
  ASSERT_EQ(PaneLines(outcome).size(), 1u);
  EXPECT_EQ(PaneLines(outcome)[0], "'  warning: the listing could not be put on the clipboard");
  EXPECT_TRUE(outcome.delivered);
}

TEST_F(RunConversionTest, NewFileTakesTheUsualPermissions) {
  WriteImage(source_, SmallImage());
  mode_t mask = umask(022);
  Run();
  umask(mask);
  EXPECT_EQ(fs::status(destination_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(DeriveDestinationNames, AppendsBasOnlyWithoutADotInTheFilePart) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/home/u/touch", "/home/u/touch.bas", "touch"},
      {"/home/u/touch.bas", "/home/u/touch.bas", "touch"},
      {"/home/u/touch.driver.bas", "/home/u/touch.driver.bas", "touch"},
      {"/home/u/touch.txt", "/home/u/touch.txt", "touch"},
      {"/home/u/touch.", "/home/u/touch.", "touch"},
      {"/home/u/.bas", "/home/u/.bas", ""},
      {"/home/u.v2/touch", "/home/u.v2/touch.bas", "touch"},
      {"C:\\dir.x\\touch", "C:\\dir.x\\touch.bas", "touch"},
      {"touch", "touch.bas", "touch"},
      {"", "", "test"},
  };
  for (auto [chosen, path, base] : cases) {
    DestinationNames names = DeriveDestinationNames(chosen);
    EXPECT_EQ(names.destinationPath, path) << chosen;
    EXPECT_EQ(names.baseName, base) << chosen;
  }
}

TEST(ToWindows1252, MapsUnicodeToTheAnsiCodePage) {
  EXPECT_EQ(ToWindows1252("plain\r\n"), "plain\r\n");
  EXPECT_EQ(ToWindows1252("\xC3\xA9\xC3\xBF"), "\xE9\xFF");                 // é ÿ
  EXPECT_EQ(ToWindows1252("\xE2\x82\xAC\xE2\x80\x94"), "\x80\x97");         // € —
  EXPECT_EQ(ToWindows1252("\xC2\x81\xC2\x80"), "\x81?");                     // U+0081 kept, U+0080 lacks one
  EXPECT_EQ(ToWindows1252("\xE4\xB8\xAD\xF0\x9F\x98\x80"), "??");            // CJK, emoji
  EXPECT_EQ(ToWindows1252("a\xFF" "b\xC3"), "a?b?");                         // broken UTF-8
}

}  // namespace
}  // namespace cfconv

// cfconv-cli as a script would use it: files, standard streams and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cfunction_check.h"
#include "elf_builder.h"
#include "malformed_images.h"
#include "run_command.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace cfconv::testing;

using Result = FolderRunResult;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path;
    ElfBuilder elf;
    // The second word is a jal to 0x9D000000, the function's own start, so a Merge listing has a
    // call to rewrite. The first function covers three words, which puts main at 0x9D00000C.
    elf.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0x00000000, 0x03E00008})
        .Function("t\xE9st", 0x9D000000)
        .Function("main", 0x9D00000C);
    WriteFile(dir_ / "drv.elf", elf.Build());
  }

  // Runs the program in the test folder; env is put before it, as in a shell.
  // The zone is not UTC, so that a listing dated by SOURCE_DATE_EPOCH shows it is dated in UTC.
  Result Run(const std::string& args, const std::string& env = "TZ=JST-9 SOURCE_DATE_EPOCH=86399") {
    return RunInFolder(dir_, env, CFCONV_CLI, args);
  }

  TemporaryFolder folder_;
  fs::path dir_;
};

// Searching resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The part must not be empty, or every position would match.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The entry word is main's index in words: (0x9D00000C - 0x9D000000) / 4 = 3. The jal at
// 0x9D000004 appears as the relative branch 0411FFFE: its offset of -2 words counts from
// 0x9D000008 and so reaches 0x9D000000 again. The CFunction line spells the name in plain letters,
// while the label keeps the byte E9.
const std::string kMergeListing =
    "'  File test.bas  written 01-Jan-1970  23:59:59\r\n'\r\nCFunction test\r\n    00000003\r\n"
    "    't\xE9st\r\n    27BDFFE8 0411FFFE 00000000 \r\n    'main\r\n    03E00008 \r\nEnd CFunction\r\n";

TEST_F(CliTest, WritesTheListingToStandardOutput) {
  Result r = Run("--merge drv.elf");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMergeListing);  // Windows-1252 bytes, CRLF line ends
  EXPECT_EQ(r.err, "");
}

// A destination without an extension gets .bas, while out.v1.bas already ends in it and stays as
// given. Join names the block after the function itself, with the byte E9 kept, unless --name
// replaces the name as in the second run, which is a Merge.
TEST_F(CliTest, WritesADestinationNamedAsNewNamesIt) {
  Result r = Run("--join drv.elf out");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string listing = ReadFile(dir_ / "out.bas");
  EXPECT_EQ(listing.substr(0, 14), "'  File out.ba");
  EXPECT_NE(listing.find("CFunction t\xE9st\r\n    00000000\r\n"), std::string::npos);

  EXPECT_EQ(Run("--merge --name touch drv.elf out.v1.bas").status, 0);
  EXPECT_NE(ReadFile(dir_ / "out.v1.bas").find("CFunction touch\r\n"), std::string::npos);
}

TEST_F(CliTest, LogPrintsThePaneLinesOnStandardError) {
  Result r = Run("--merge --log drv.elf");
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.err);
  std::vector<std::string> log;
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  // An assertion that ends the test, because the lines below index the vector up to its last
  // element.
  ASSERT_EQ(log.size(), 21u);
  EXPECT_EQ(log[0], "'  processing drv.elf");
  // No destination was given, so nothing follows the words "saving to".
  EXPECT_EQ(log[1], "'  saving to  ");
  EXPECT_EQ(log[3], "'  Using merge Mode");
  // The E9 of the symbol comes out here as the two UTF-8 bytes C3 A9, whereas the listing keeps
  // the single byte.
  EXPECT_EQ(log[7], "'  9D000000  t\xC3\xA9st");  // the pane's text is Unicode
  EXPECT_EQ(log[20], " ");
}

TEST_F(CliTest, RefusedConversionExitsWithOneAndWritesNothing) {
  std::ofstream(dir_ / "notes.txt") << "not an image";
  for (const char* source : {"missing.elf", "notes.txt"}) {
    Result r = Run(std::string("--merge ") + source + " out.bas");
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("cfconv-cli: ") + source + ": error: ", 0), 0u) << r.err;
    // One line end in all: a refusal must not be followed by further messages.
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.bas"));
  }
  Result r = Run("--merge drv.elf no-such-folder/out.bas");
  EXPECT_EQ(r.status, 1);
  // Here the source is sound and the destination fails, so the line names the destination.
  EXPECT_EQ(r.err, "cfconv-cli: no-such-folder/out.bas: error: cannot write it: No such file or directory\n");
}

// A file name cannot forge a line or drive the terminal: its control characters are escaped in
// the line that names it, and in the progress lines.
TEST_F(CliTest, FileNamesInMessagesHaveTheirControlCharactersEscaped) {
  WriteFile(dir_ / "bad\r\nx\x1B[2J.elf", "not an image");
  // The shell's printf rebuilds the raw name. Command substitution strips only trailing line ends,
  // so the one inside the name survives.
  Result r = Run("--merge \"$(printf 'bad\\r\\nx\\033[2J.elf')\" out.bas");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cfconv-cli: bad\\x0D\\x0Ax\\x1B[2J.elf: error: not an ELF image\n");
  r = Run("--merge --log \"$(printf 'bad\\r\\nx\\033[2J.elf')\" out.bas");
  // Cutting at the first line end is part of the test: an unescaped line feed in the name would
  // end this line early.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "'  processing bad\\x0D\\x0Ax\\x1B[2J.elf");
}

// Files that are not linked MIPS images, and images whose listing could not work: each is refused
// with one line that names the file and says why; no destination is created.
TEST_F(CliTest, MalformedImagesAreRefusedWithTheirLine) {
  // Each entry brings its own mode and the reason expected, so a new malformed image needs no
  // change here.
  for (const MalformedImage& image : MalformedImages()) {
    SCOPED_TRACE(image.what);
    WriteFile(dir_ / "bad.elf", image.bytes);
    Result r = Run(std::string(image.join ? "--join" : "--merge") + " bad.elf out.bas");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cfconv-cli: bad.elf: error: " + image.reason + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.bas"));
  }
}

// Status 2 sets a wrong command line apart from a refused conversion, which ends with 1. The
// arguments cover no mode or two modes, a missing source, an unknown option, too many files, a
// missing --name value, names with a space, a leading digit, a leading underscore or 33
// characters, and --check together with a destination.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  for (const char* args : {"drv.elf", "--merge --join drv.elf", "--merge", "--merge --bogus drv.elf",
                           "--merge a b c", "--merge --name", "--merge --name 'my driver' drv.elf",
                           "--merge --name 1x drv.elf", "--merge --name=_x drv.elf",
                           "--join --name abcdefghijklmnopqrstuvwxyz1234567 drv.elf", "--merge --check drv.elf out"}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Usage: cfconv-cli"), std::string::npos) << args;
  }
  // The command line is correct here; an unreadable SOURCE_DATE_EPOCH alone counts as a usage
  // error.
  EXPECT_EQ(Run("--merge drv.elf", "SOURCE_DATE_EPOCH=yesterday").status, 2);
}

TEST_F(CliTest, DashReadsStandardInputAndWritesStandardOutput) {
  Result piped = Run("--merge - - < drv.elf");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, kMergeListing);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(Run("--merge drv.elf -").out, kMergeListing);
  // A dash that was taken for a file name would have been given the extension and left this file.
  EXPECT_FALSE(fs::exists(dir_ / "-.bas"));

  // Empty input is refused like any other that is no image, and the message names the source as
  // the dash that was typed.
  Result refused = Run("--merge - out.bas < /dev/null");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "cfconv-cli: -: error: not an ELF image\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.bas"));
}

// An image without main: Merge warns that its entry word is 00000000.
void WriteImageWithoutMain(const fs::path& path) {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x03E00008, 0}).Function("touch", 0x9D000000);
  WriteFile(path, elf.Build());
}

// main ends in a J back to helper: an absolute jump that the check finds.
void WriteImageWithAJump(const fs::path& path) {
  ElfBuilder elf;
  // 0x0B400000 is a J whose target field 0x03400000, shifted left by two, gives 0x0D000000. The
  // top four bits come from the address of the jump's delay slot, which makes 0x9D000000, the
  // start of helper. The jump is the third word, so the finding is reported at 9D000008.
  elf.Text(0x9D000000, {0x03E00008, 0, 0x0B400000, 0}).Function("helper", 0x9D000000).Function("main", 0x9D000008);
  WriteFile(path, elf.Build());
}

TEST_F(CliTest, FindingsGoToStandardErrorOnceEachAsCompilersWriteThem) {
  WriteImageWithAJump(dir_ / "jump.elf");
  Result r = Run("--merge jump.elf out.bas");
  EXPECT_EQ(r.status, 0);  // the listing is still delivered
  EXPECT_TRUE(fs::exists(dir_ / "out.bas"));
  EXPECT_EQ(r.err.rfind("cfconv-cli: jump.elf: 9D000008: warning: j 0x9d000000: ", 0), 0u) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;

  Result logged = Run("--merge --log jump.elf");
  EXPECT_EQ(Count(logged.err, "'  warning: 9D000008: j 0x9d000000: "), 1u) << logged.err;
  EXPECT_EQ(Count(logged.err, "cfconv-cli: "), 0u);
  // The finding must stand on the last line. Searching back from size - 2 skips the final line end
  // and finds the one before it, and the position after that is where the last line starts.
  EXPECT_EQ(logged.err.rfind("'  warning: 9D000008"), logged.err.rfind('\n', logged.err.size() - 2) + 1);

  Result checked = Run("--merge --check jump.elf");
  EXPECT_EQ(checked.status, 1);
  // With --check the same finding is printed in the same words; only the exit status changes, from
  // 0 to 1.
  EXPECT_EQ(checked.err, r.err);
  EXPECT_EQ(Run("--join --check jump.elf").status, 0);  // Join leaves main's words out
}

TEST_F(CliTest, FindingsPastTheShownOnesEndInOneCountingLine) {
  ElfBuilder elf;  // a text of system calls: every word a finding
  // Twenty words more than are shown, so the counting line must say exactly 20. The function named
  // main keeps the warning about a missing one from adding to that number.
  elf.Text(0x9D000000, std::vector<std::uint32_t>(cfconv::kShownFindings + 20, 0x0000000C)).Function("main", 0x9D000000);
  WriteFile(dir_ / "calls.elf", elf.Build());
  Result checked = Run("--merge --check calls.elf");
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(Count(checked.err, ": warning: syscall: "), cfconv::kShownFindings);
  const std::string last = "cfconv-cli: calls.elf: warning: 20 more findings not shown\n";
  // Without this, a shorter text would make the subtraction below wrap round.
  ASSERT_GE(checked.err.size(), last.size());
  EXPECT_EQ(checked.err.substr(checked.err.size() - last.size()), last);
  EXPECT_EQ(Run("--merge --fatal-warnings calls.elf out.bas").status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out.bas"));
}

TEST_F(CliTest, CheckPrintsOnlyWhatItFindsAndWritesNothing) {
  // drv.elf contains a jal, yet it gives no finding: Merge writes that call as a relative branch.
  Result clean = Run("--merge --check drv.elf");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");

  WriteImageWithoutMain(dir_ / "nomain.elf");
  Result found = Run("--merge --check nomain.elf");
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, "");
  EXPECT_EQ(found.err, "cfconv-cli: nomain.elf: warning: the image has no function named main; the entry word is 00000000\n");
  // Join's entry words do not depend on main, so the same image gives no warning.
  EXPECT_EQ(Run("--join --check nomain.elf").status, 0);

  std::ofstream(dir_ / "notes.txt") << "not an image";
  Result refused = Run("--join --check notes.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "cfconv-cli: notes.txt: error: not an ELF image\n");
  // The three entries are drv.elf from SetUp, nomain.elf and notes.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);  // no file made
}

TEST_F(CliTest, FatalWarningsWriteNoDestination) {
  WriteImageWithoutMain(dir_ / "nomain.elf");
  Result r = Run("--merge --fatal-warnings nomain.elf out.bas");
  EXPECT_EQ(r.status, 1);
  // The warning still comes first, so the user sees what was fatal before the line that says
  // nothing was delivered.
  EXPECT_EQ(r.err, "cfconv-cli: nomain.elf: warning: the image has no function named main; the entry word is 00000000\n"
                   "cfconv-cli: nomain.elf: error: warnings are fatal in this run: nothing was delivered\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.bas"));
  Result toOutput = Run("--merge --fatal-warnings nomain.elf");
  EXPECT_EQ(toOutput.status, 1);
  // The listing must be held back until the findings are known: text already sent to standard
  // output could not be withdrawn.
  EXPECT_EQ(toOutput.out, "");

  // The option by itself does not stop a run; an image without findings is delivered as usual.
  EXPECT_EQ(Run("--merge --fatal-warnings drv.elf out.bas").status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "out.bas"));
}

TEST_F(CliTest, HelpAndVersion) {
  Result help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: cfconv-cli", 0), 0u);
  Result version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cfconv-cli ", 0), 0u);
  // Text that cannot be written is a failure with a line that says why, not a success.
  for (const char* args : {"--help 2>&1 >/dev/full", "--version 2>&1 >/dev/full"}) {
    const CommandResult full = RunCommand("'" + std::string(CFCONV_CLI) + "' " + args);
    EXPECT_EQ(full.exitCode, 1) << args;
    EXPECT_EQ(full.output, "cfconv-cli: cannot write to standard output: No space left on device\n") << args;
  }
  // The GNU convention: a value after "=", and an unambiguous abbreviation.
  Result abbreviated = Run("--mer --na=drv drv.elf -");
  EXPECT_EQ(abbreviated.status, 0) << abbreviated.err;
  EXPECT_NE(abbreviated.out.find("CFunction drv\r\n"), std::string::npos) << abbreviated.out;
}

TEST_F(CliTest, ListingIsReproducibleUnderSourceDateEpoch) {
  EXPECT_EQ(Run("--merge drv.elf").out, Run("--merge drv.elf").out);
  // With the variable removed the time written is that of the run, so the text cannot be compared.
  // The length can, because date and time have a fixed width.
  Result local = Run("--merge drv.elf", "-u SOURCE_DATE_EPOCH");
  EXPECT_EQ(local.status, 0);
  EXPECT_EQ(local.out.size(), kMergeListing.size());
}

// Join names each block after its function: names that BASIC cannot take, or takes as one, are
// warnings that name the functions (so --fatal-warnings fails), and cfsim tells such blocks
// apart by their lines instead of picking one.
TEST(CliJoinNames, NamesBasicCannotTakeOrTakesAsOneAreWarnings) {
  TemporaryFolder folder;
  ElfBuilder elf;
  elf.Text(0x9D000000, std::vector<std::uint32_t>(14, 0x00000000))
      .Function("Foo", 0x9D000000)
      .Function("foo", 0x9D000008)
      .Function("9x", 0x9D000010)
      .Function("x.y", 0x9D000018)
      .Function("a_name_of_forty_characters_0123456789abc", 0x9D000020)
      .Function("good_name", 0x9D000028)
      .Function("main", 0x9D000030);
  WriteFile(folder.path / "names.elf", elf.Build());
  const std::string warnings =
      "cfconv-cli: names.elf: warning: Join names each block after its function, and 9x, x.y and "
      "a_name_of_forty_characters_0123456789abc are no BASIC names (a letter, then letters, digits and _, at most 32 "
      "characters): the interpreter will not take those blocks; rename the functions, or use Merge\n"
      "cfconv-cli: names.elf: warning: the functions Foo and foo give Join blocks whose names BASIC takes as one (it "
      "ignores the letters' case): rename all but one of them, or use Merge\n";
  Result joined = RunInFolder(folder.path, "SOURCE_DATE_EPOCH=0", CFCONV_CLI, "--join names.elf names.bas");
  EXPECT_EQ(joined.status, 0);
  EXPECT_EQ(joined.err, warnings);
  Result fatal = RunInFolder(folder.path, "SOURCE_DATE_EPOCH=0", CFCONV_CLI, "--join --fatal-warnings names.elf out.bas");
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.err, warnings + "cfconv-cli: names.elf: error: warnings are fatal in this run: nothing was delivered\n");
  EXPECT_FALSE(fs::exists(folder.path / "out.bas"));
  // Merge has one block, named after the file: the functions' names are only comments.
  Result merged = RunInFolder(folder.path, "SOURCE_DATE_EPOCH=0", CFCONV_CLI, "--merge names.elf merged.bas");
  EXPECT_EQ(merged.status, 0);
  EXPECT_EQ(merged.err, "");
#ifdef CFSIM
  Result sim = RunInFolder(folder.path, "", CFSIM, "names.bas --call foo");
  EXPECT_EQ(sim.status, 2);
  EXPECT_NE(sim.err.find("2 blocks are named foo (at lines 3 and 8), which BASIC cannot tell apart"), std::string::npos)
      << sim.err;
#endif
}

}  // namespace

// cfconv-cli --into PROGRAM as a build step uses it: the program's blocks updated in place and
// written back, refusals that name the program's line, and the updated program run by cfsim.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "elf_builder.h"
#include "run_command.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace cfconv::testing;

using Result = FolderRunResult;

// Time zero gives every header the date 01-Jan-1970 00:00:00 that the expected texts below
// contain. The program is a parameter because cfsim is run this way too.
Result RunIn(const fs::path& dir, const std::string& program, const std::string& args) {
  return RunInFolder(dir, "SOURCE_DATE_EPOCH=0", program, args);
}

// Two functions that return 42 and 7, or the first alone.
std::vector<std::uint8_t> TwoFunctions(bool withSeven = true) {
  // Each function loads its result into v0, returns with jr ra and fills the delay slot with a
  // nop; 0x2A is 42. Three words are 12 bytes, so the second function starts at 0x9D00000C.
  std::vector<std::uint32_t> words = {0x2402002A, 0x03E00008, 0x00000000};
  if (withSeven) words.insert(words.end(), {0x24020007, 0x03E00008, 0x00000000});
  ElfBuilder elf;
  elf.Text(0x9D000000, words).Function("answer", 0x9D000000);
  if (withSeven) elf.Function("seven", 0x9D00000C);
  return elf.Build();
}

// The pieces of a Join listing: this header, then the blocks with a line holding a lone ' between
// them. The header names two.bas, so a run on one.elf needs --name two to produce the same text.
const std::string kPair = "'  File two.bas  written 01-Jan-1970  00:00:00\r\n'\r\n";
const std::string kAnswer = "CFunction answer\r\n    00000000\r\n    2402002A 03E00008 00000000 \r\nEnd CFunction\r\n";
const std::string kSeven = "CFunction seven\r\n    00000000\r\n    24020007 03E00008 00000000 \r\nEnd CFunction\r\n";

// The folder starts with both images but no program; each test writes the app.bas it needs, in the
// line ends it wants to see kept.
class IntoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path;
    WriteFile(dir_ / "two.elf", TwoFunctions());
    WriteFile(dir_ / "one.elf", TwoFunctions(false));
  }
  Result Run(const std::string& args) { return RunIn(dir_, CFCONV_CLI, args); }

  TemporaryFolder folder_;
  fs::path dir_;
};

TEST_F(IntoTest, ReplacesTheBlockWhereItStandsAndKeepsTheRest) {
  const std::string before = "10 Print \"caf\xE9\"  \r\nCFunction Answer\r\n    00000000\r\n    DEADBEEF \r\nEnd CFunction\r\nEnd";
  WriteFile(dir_ / "app.bas", before);
  fs::permissions(dir_ / "app.bas", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result r = Run("--merge --name answer two.elf --into app.bas");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cfconv-cli: two.elf: warning: the image has no function named main; the entry word is 00000000\n");
  // The CFunction line keeps the program's spelling.
  const std::string block = "'  File answer.bas  written 01-Jan-1970  00:00:00\r\n'\r\nCFunction Answer\r\n    00000000\r\n"
                            "    'answer\r\n    2402002A 03E00008 00000000 \r\n    'seven\r\n"
                            "    24020007 03E00008 00000000 \r\nEnd CFunction\r\n";
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "10 Print \"caf\xE9\"  \r\n" + block + "End");
  EXPECT_EQ(fs::status(dir_ / "app.bas").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(IntoTest, JoinAddsMissingBlocksAfterTheLastLineInTheProgramsLineEnds) {
  WriteFile(dir_ / "app.bas", "Print 1\n");
  EXPECT_EQ(Run("--join two.elf --into app.bas").status, 0);
  // The expected pieces are written with CRLF, but this program uses LF alone, and added blocks
  // must follow it.
  auto lf = [](std::string text) {
    std::string out;
    for (char c : text)
      if (c != '\r') out += c;
    return out;
  };
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\n" + lf(kPair + kAnswer + "'\r\n" + kSeven));
}

TEST_F(IntoTest, SecondRunWithTheSameImageChangesNothing) {
  WriteFile(dir_ / "app.bas", "Print 1\r\n");
  ASSERT_EQ(Run("--join two.elf --into app.bas").status, 0);
  const std::string first = ReadFile(dir_ / "app.bas");
  // Moving the time back a day makes a rewrite visible even when it would store the very same
  // bytes.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(dir_ / "app.bas", old);
  Result again = Run("--join two.elf --into app.bas");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), first);
  EXPECT_EQ(fs::last_write_time(dir_ / "app.bas"), old);  // not even written
}

TEST_F(IntoTest, DestinationTakesTheUpdateAndTheProgramStays) {
  WriteFile(dir_ / "app.bas", "Print 1\r\n");
  // The dash sends the updated program to standard output. app.bas must stay untouched, since the
  // next run starts from it and has to produce the same text.
  Result piped = Run("--join two.elf --into app.bas -");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "Print 1\r\n" + kPair + kAnswer + "'\r\n" + kSeven);
  EXPECT_EQ(Run("--join two.elf --into app.bas build").status, 0);
  EXPECT_EQ(ReadFile(dir_ / "build.bas"), piped.out);
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n");
}

TEST_F(IntoTest, ABlockTheImageLostIsKeptWithAWarningOrPruned) {
  const std::string program = "Print 1\r\n" + kPair + kAnswer + "'\r\n" + kSeven + "End\r\n";
  WriteFile(dir_ / "app.bas", program);
  const std::string warning = "cfconv-cli: app.bas:9: warning: block seven is not in the image; left as it is\n";
  // one.elf holds only answer, so seven has no counterpart in the image. The --name two keeps the
  // header equal to the one already in the program, which leaves seven as the only difference.
  Result fatal = Run("--join --fatal-warnings --name two one.elf --into app.bas");
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.err, warning + "cfconv-cli: app.bas: error: warnings are fatal in this run: nothing was delivered\n");
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), program);
  Result checked = Run("--join --check --name two one.elf --into app.bas");
  EXPECT_EQ(checked.status, 1);
  // Just the warning: the line about fatal warnings belongs to --fatal-warnings, although both
  // runs end with status 1.
  EXPECT_EQ(checked.err, warning);

  Result kept = Run("--join --name two one.elf --into app.bas");
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.err, warning);
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), program);
  Result pruned = Run("--join --prune --name two one.elf --into app.bas");
  EXPECT_EQ(pruned.status, 0);
  EXPECT_EQ(pruned.err, "");
  // Pruning takes the separating ' line away with the block, while the End after it stays.
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n" + kPair + kAnswer + "End\r\n");
}

TEST_F(IntoTest, RefusalsNameTheProgramAndItsLineAndWriteNothing) {
  fs::create_directory(dir_ / "folder.bas");
  // One program that must be refused, with the whole of standard error expected for it.
  struct Refusal {
    const char* file;
    std::string program;  // "": the file is not written by the test
    std::string err;
  };
  // The second block differs from the first only in case and still counts as its duplicate. The
  // NUL entry gives its length, because a string made from the literal alone would end at the NUL.
  const Refusal refusals[] = {
      {"open.bas", "Print 1\r\nCFunction answer\r\n  1\r\n",
       "cfconv-cli: open.bas:2: error: block answer has no End CFunction\n"},
      {"twice.bas", "CFunction seven\r\nEnd CFunction\r\ncfunction SEVEN\r\nEnd CFunction\r\n",
       "cfconv-cli: twice.bas:3: error: a second block named SEVEN (the first is at line 1)\n"},
      {"nul.bas", std::string("Print 1\r\n\0\r\n", 11),
       "cfconv-cli: nul.bas:2: error: it holds a NUL byte: it is no BASIC program\n"},
      {"missing.bas", "", "cfconv-cli: missing.bas: error: No such file or directory\n"},
      {"folder.bas", "", "cfconv-cli: folder.bas: error: it is a folder\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.file);
    // An empty text marks the two cases without a file to write: missing.bas must not exist, and
    // folder.bas is the folder made above.
    if (!refusal.program.empty()) WriteFile(dir_ / refusal.file, refusal.program);
    Result r = Run(std::string("--join two.elf --into ") + refusal.file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refusal.err);
    if (!refusal.program.empty()) {
      // The program must be unchanged byte for byte, even though the image itself was sound.
      EXPECT_EQ(ReadFile(dir_ / refusal.file), refusal.program);
    }
  }
  // A refused image leaves the program as it was.
  WriteFile(dir_ / "app.bas", "Print 1\r\n");
  WriteFile(dir_ / "notes.txt", "not an image");
  Result r = Run("--join notes.txt --into app.bas");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cfconv-cli: notes.txt: error: not an ELF image\n");
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n");
}

// Two runs on one program would each write it from what they read: the second is refused
// instead of losing the blocks of the first.
TEST_F(IntoTest, AProgramAnotherRunHoldsIsRefusedAndKept) {
  WriteFile(dir_ / "app.bas", "Print 1\r\n");
  // A flock lock belongs to the open file, not to the process or the access mode, so this
  // read-only descriptor can hold it against the run's own open. O_CLOEXEC keeps the started
  // program from inheriting the descriptor and, with it, the lock.
  const int held = open((dir_ / "app.bas").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Result r = Run("--join two.elf --into app.bas");
  // Closing releases the lock, so it must come after the run it is meant to stop.
  close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cfconv-cli: app.bas: error: cannot write it: it is in use (being written by another program, "
                   "or the destination of this run)\n");
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n");
}

// The source given as DESTINATION, by any name, is refused as the plain run refuses it, and the
// image stays as it was.
TEST_F(IntoTest, TheSourceAsDestinationIsRefusedByAnyName) {
  WriteFile(dir_ / "app.bas", "Print 1\r\n");
  fs::create_symlink("two.elf", dir_ / "link.elf");
  const std::string image = ReadFile(dir_ / "two.elf");
  const std::string inUse =
      "cfconv-cli: two.elf: error: it is in use (being written by another program, or the destination of this run)\n";
  for (const char* args : {"--merge two.elf --into app.bas two.elf", "--join two.elf --into app.bas ./two.elf",
                           "--merge two.elf --into app.bas /proc/self/cwd/two.elf",
                           "--join two.elf --into app.bas link.elf", "--merge two.elf --into two.elf"}) {
    SCOPED_TRACE(args);
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, inUse);
    EXPECT_EQ(ReadFile(dir_ / "two.elf"), image);
  }
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n");
}

// A program that is a named pipe is refused at once: nothing is opened for writing before the
// program is read and checked, so no open waits for a reader.
TEST_F(IntoTest, AProgramThatIsAPipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.bas").c_str(), 0600), 0);
  for (const char* args : {"--join two.elf --into pipe.bas", "--join two.elf --into pipe.bas pipe.bas",
                           "--join --check two.elf --into pipe.bas"}) {
    SCOPED_TRACE(args);
    Result r = RunInFolder(dir_, "SOURCE_DATE_EPOCH=0", "timeout", std::string("10 '") + CFCONV_CLI + "' " + args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cfconv-cli: pipe.bas: error: it is not a regular file\n");
  }
}

// The user's own lines around and in a block: an old opening pair with a comment line between
// it and the block is replaced where it stands, the CFunction and End CFunction lines keep their
// spelling, a note among the old words is a warning at its line (fatal with --fatal-warnings),
// and a second run finds nothing to change.
TEST_F(IntoTest, TheUsersLinesStayAndALostNoteIsAWarningAtItsLine) {
  const std::string program = "Print 1\r\n'  File two.bas  written 14-Nov-2023  10:00:00\r\n'\r\n' my answer\r\n"
                              "  CFUNCTION Answer ' v2\r\n    00000000\r\n    DEADBEEF ' fix\r\n  END CFUNCTION\r\n";
  WriteFile(dir_ / "app.bas", program);
  const std::string warning = "cfconv-cli: app.bas:7: warning: the comment in block Answer goes with the block's old "
                              "words; put it above the CFunction line, or on it, to keep it\n";
  Result fatal = Run("--join --fatal-warnings one.elf --into app.bas");
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.err, warning + "cfconv-cli: app.bas: error: warnings are fatal in this run: nothing was delivered\n");
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), program);
  Result r = Run("--join --name two one.elf --into app.bas");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning);
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), "Print 1\r\n" + kPair + "' my answer\r\n  CFUNCTION Answer ' v2\r\n"
                                        "    00000000\r\n    2402002A 03E00008 00000000 \r\n  END CFUNCTION\r\n");
  const std::string first = ReadFile(dir_ / "app.bas");
  Result again = Run("--join --name two one.elf --into app.bas");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(ReadFile(dir_ / "app.bas"), first);
}

TEST_F(IntoTest, UsageErrors) {
  // --prune needs both --join and --into, --into needs a name that is not empty, and --check takes
  // no destination. This test never writes app.bas, so status 2 also shows that the arguments are
  // judged first: a missing program would end with 1.
  for (const char* args : {"--join --prune two.elf", "--merge --prune two.elf --into app.bas", "--join two.elf --into ''",
                           "--join --check two.elf --into app.bas out", "--join two.elf --into"}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Usage: cfconv-cli"), std::string::npos) << args;
  }
}

#ifdef CFSIM
// cfsim reads the blocks out of the whole program and runs them.
TEST_F(IntoTest, CfsimRunsTheUpdatedProgram) {
  // The program starts without any block, so both functions called below can only come from the
  // update.
  WriteFile(dir_ / "app.bas", "10 Print \"go\"\r\nEnd\r\n");
  ASSERT_EQ(Run("--join two.elf --into app.bas").status, 0);
  // The two options report differently: --call-plain gives the result with its 32-bit hexadecimal
  // form, --call gives it as 64-bit. The values 7 and 42 are the constants the two functions load.
  Result r = RunIn(dir_, CFSIM, "app.bas --call-plain seven --call answer");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("result 7 (0x00000007)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 42 (64-bit)"), std::string::npos) << r.out;
}
#endif

}  // namespace

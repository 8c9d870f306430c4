// The cfsim program end to end: its report, its exit status, its waveform and JSON files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "run_command.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs cfsim with a time-out, so that a run that blocks fails the test instead of hanging it.
ProgramRun RunCfsim(const std::string& args) {
  cfconv::testing::CommandResult r =
      cfconv::testing::RunCommand("timeout 20 " + std::string(CFSIM_PATH) + " " + args + " 2>&1");
  return ProgramRun{r.exitCode, r.output};
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "cfsim_" + std::to_string(::getpid()) + "_" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A block whose one function returns at once (jr ra; nop), leaving v0 and v1 at 0.
std::string ReturningListing() {
  const std::string path = TempPath("ret.bas");
  std::ofstream(path) << "CFunction ret\n  00000000\n  03E00008 00000000\nEnd CFunction\n";
  return path;
}

TEST(CfsimProgram, UsageAndListingErrors) {
  EXPECT_EQ(RunCfsim("").status, 2);
  EXPECT_EQ(RunCfsim("x.bas").status, 2);  // no call
  EXPECT_EQ(RunCfsim("x.bas --call main --device wobbly").status, 2);
  ProgramRun r = RunCfsim("x.bas --call FT6206_Read_Reg abc");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("cfsim: argument 'abc' of FT6206_Read_Reg is not a number\nUsage: "), std::string::npos) << r.out;
  const std::string bad = TempPath("bad.bas");
  std::ofstream(bad) << "CFunction a\n  00000000\n  XYZ\nEnd CFunction\n";
  r = RunCfsim(bad + " --call a");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("cfsim: " + bad + ":3: \"XYZ\" is not an eight-digit hex word\n"), std::string::npos) << r.out;
  std::remove(bad.c_str());
}

// Two Merge blocks that both have main: --call main does not pick one of them silently, and
// BLOCK.FUNCTION names the one meant.
TEST(CfsimProgram, FunctionInTwoBlocksIsChosenByBlockName) {
  const std::string path = TempPath("two-merge.bas");
  // one: main returns 1 (addiu v0, zero, 1); two: main returns 2.
  std::ofstream(path) << "CFunction one\n  00000000\n  '\n  'main\n  03E00008 24020001\nEnd CFunction\n"
                      << "CFunction Two\n  00000000\n  'main\n  03E00008 24020002\nEnd CFunction\n";
  ProgramRun r = RunCfsim(path + " --call main");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cfsim: main is in more than one block (one and Two): call it as one.main or Two.main\nUsage: "),
            std::string::npos)
      << r.out;
  r = RunCfsim(path + " --call two.main --call-plain one.main");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("result 2 (64-bit)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 1 (0x00000001)"), std::string::npos) << r.out;
  r = RunCfsim(path + " --call one.nonesuch");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("cfsim: block one has no function nonesuch (it has main)\nUsage: "), std::string::npos) << r.out;
  std::remove(path.c_str());
}

// BASIC calls a block by its name and enters its main, though a helper inside has the same name;
// BLOCK.FUNCTION reaches the helper. The report and the JSON say which was called. Ten arguments
// reach a function, the fifth and later on the stack; an eleventh is a usage error.
TEST(CfsimProgram, CallsAsBasicMakesThem) {
  const std::string path = TempPath("pick.bas");
  std::ofstream(path) << "CFunction pick\n  00000003\n  'pick\n  00041040 03E00008 00441021\n  'main\n"
                         "  8C820000 00001821 03E00008 24420064\nEnd CFunction\n"
                         "CFunction sum\n  00000000\n  00851021 00461021 00471021 8FA80010 00481021 8FA80014\n"
                         "  00481021 8FA80018 00481021 8FA8001C 00481021 8FA80020 00481021 8FA80024 00481021\n"
                         "  03E00008 00000000\nEnd CFunction\n";
  const std::string json = TempPath("pick.json");
  ProgramRun r = RunCfsim(path + " --json " + json + " --call pick 7 --call pick.pick 7 --call-plain sum 1 2 4 8 16 32 64 "
                          "128 256 512");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("call pick(7) at 0x9D03000C, the entry of block pick (main), with BASIC integers\n"
                       "  time 0.000 us .. 0.100 us (100.000 ns), 4 instructions\n"
                       "  result 107 (64-bit), arguments after the call: 7\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("call pick.pick(7) at 0x9D030000, function pick of block pick\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 21 (0x00000015)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 1023 (0x000003FF)"), std::string::npos) << r.out;
  const nlohmann::json calls = nlohmann::json::parse(ReadFile(json)).at("calls");
  std::remove(json.c_str());
  EXPECT_EQ(calls[0].at("block"), "pick");
  EXPECT_EQ(calls[0].at("block_entry"), true);
  EXPECT_EQ(calls[0].at("block_function"), "main");
  EXPECT_EQ(calls[0].at("style"), "basic");
  EXPECT_EQ(calls[1].at("function"), "pick.pick");
  EXPECT_EQ(calls[1].at("block_entry"), false);
  EXPECT_EQ(calls[1].at("block_function"), "pick");
  EXPECT_EQ(calls[1].at("style"), "plain");
  EXPECT_EQ(calls[2].at("block_function"), nullptr);
  EXPECT_EQ(calls[2].at("arguments").size(), 10u);

  r = RunCfsim(path + " --call-plain sum 1 2 3 4 5 6 7 8 9 10 11");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cfsim: sum: a call takes at most 10 arguments\nUsage: "), std::string::npos) << r.out;
  r = RunCfsim(path + " --call pick.nonesuch");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cfsim: block pick has no function nonesuch (it has pick and main)\n"), std::string::npos) << r.out;
  std::remove(path.c_str());
}

// A whole BASIC program is a listing: its own lines are skipped, and an error in a block names
// the program's line, when the block is read and when its code faults.
TEST(CfsimProgram, ErrorsInABlockOfAProgramNameTheProgramsLine) {
  const std::string app = TempPath("app.bas");
  const std::string program =
      "' a program with its CFunction\r\n"
      "Dim INTEGER n = 5\r\n"
      "Print Faulty(n)\r\n"
      "CFunction Faulty\r\n"
      "  00000000\r\n"
      "  00000000 00000000\r\n"
      "  0000000C 03E00008 00000000\r\n"  // syscall on line 7
      "End CFunction\r\n"
      "End\r\n";
  std::ofstream(app, std::ios::binary) << program;
  ProgramRun r = RunCfsim(app + " --call Faulty 5");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("  ERROR: " + app + ":7: syscall: there is no operating system under a CFunction to serve it, "
                       "at 0x9D030008 in Faulty: 0000000C syscall\n"),
            std::string::npos)
      << r.out;
  const std::string json = TempPath("app.json");
  r = RunCfsim(app + " --json " + json + " --call Faulty 5");
  const nlohmann::json run = nlohmann::json::parse(ReadFile(json));
  std::remove(json.c_str());
  EXPECT_EQ(run["calls"][0].at("error_line"), 7);
  std::ofstream(app, std::ios::binary) << "Print 1\nCFunction Broken\n  00000000\n  0000000C 3E00008\nEnd CFunction\n";
  r = RunCfsim(app + " --call Broken");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("cfsim: " + app + ":4: \"3E00008\" is not an eight-digit hex word\n"), std::string::npos) << r.out;
  std::remove(app.c_str());
}

TEST(CfsimProgram, VersionAndHelp) {
  ProgramRun r = RunCfsim("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("cfsim ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find_first_of("0123456789"), std::string::npos) << r.out;
  r = RunCfsim("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" The bus and devices:\n"), std::string::npos) << r.out;
  // The help or the report that cannot be written fails the run, with a line that says why.
  const std::string listing = ReturningListing();
  for (const std::string& args : std::vector<std::string>{"--help", "--version", listing + " --call ret"}) {
    const cfconv::testing::CommandResult full =
        cfconv::testing::RunCommand("timeout 20 " + std::string(CFSIM_PATH) + " " + args + " 2>&1 >/dev/full");
    EXPECT_EQ(full.exitCode, 1) << args;
    EXPECT_EQ(full.output, "cfsim: cannot write to standard output: No space left on device\n") << args;
  }
  std::remove(listing.c_str());
}

// Unicorn reserves its translation buffer when it starts and ends the process with a line of its
// own when it cannot; cfsim refuses first, in one line that says what to allow.
TEST(CfsimProgram, TooLittleAddressSpaceIsOneLineOfCfsims) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const std::string listing = ReturningListing();
  const std::string run = std::string(CFSIM_PATH) + " " + listing + " --call ret 2>&1";
  const cfconv::testing::CommandResult tight = cfconv::testing::RunCommand("ulimit -v 1048576; " + run);
  EXPECT_EQ(tight.exitCode, 1) << tight.output;
  EXPECT_EQ(tight.output.rfind("cfsim: cannot start the emulator: it needs about ", 0), 0u) << tight.output;
  EXPECT_NE(tight.output.find("(ulimit -v) is 1024 MiB\n"), std::string::npos) << tight.output;
  EXPECT_EQ(std::count(tight.output.begin(), tight.output.end(), '\n'), 1) << tight.output;
  const cfconv::testing::CommandResult roomy = cfconv::testing::RunCommand("ulimit -v 2097152; " + run);
  EXPECT_EQ(roomy.exitCode, 0) << roomy.output;
  std::remove(listing.c_str());
}

// Names, file names and words reach the terminal as text: an escape sequence in a block's name
// neither retitles the terminal nor clears it.
TEST(CfsimProgram, ControlCharactersFromTheListingAreShownEscaped) {
  const std::string name = "f\x1B]0;x\x07\x1B[2J";
  const std::string path = TempPath("esc\x1B[2J.bas");
  std::ofstream(path) << "CFunction " << name << "\n  00000000\n  03E00008 00000000\nEnd CFunction\n";
  ProgramRun r = RunCfsim("'" + path + "' --call '" + name + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("call f\\x1B]0;x\\x07\\x1B[2J() at 0x9D030000"), std::string::npos) << r.out;
  r = RunCfsim("'" + path + "' --call 'g\x1B[2J'");
  EXPECT_NE(r.out.find("function g\\x1B[2J"), std::string::npos) << r.out;
  std::ofstream(path) << "CFunction f\n  00000000\n  03E00008 0000000\x1B\nEnd CFunction\n";
  r = RunCfsim("'" + path + "' --call f");
  EXPECT_NE(r.out.find("esc\\x1B[2J.bas:3: \"0000000\\x1B\" is not"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;
  std::remove(path.c_str());
}

TEST(CfsimProgram, OnlyARegularFileIsAListing) {
  const std::string folder = TempPath("folder.bas");
  const std::string fifo = TempPath("fifo.bas");
  const std::string big = TempPath("big.bas");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream(big) << "";
    ASSERT_EQ(truncate(big.c_str(), 64 * 1024 * 1024 + 1), 0);  // sparse: nothing is written
  }
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {folder, "it is a folder"},
      {fifo, "it is not a regular file"},  // no writer: must not wait for one
      {big, "it is larger than 64 MiB"},
      {TempPath("missing.bas"), "cannot open it: No such file"},
  };
  for (const Case& c : cases) {
    ProgramRun r = RunCfsim(c.path + " --call f");
    EXPECT_EQ(r.status, 1) << c.path << "\n" << r.out;
    EXPECT_NE(r.out.find("cfsim: " + c.path + ": " + c.says), std::string::npos) << r.out;
  }
  rmdir(folder.c_str());
  std::remove(fifo.c_str());
  std::remove(big.c_str());
}

TEST(CfsimProgram, BasicArgumentsInTheWhole64BitRangeAndAfterTheCall) {
  const std::string listing = ReturningListing();
  ProgramRun r = RunCfsim(listing + " --call ret -9223372036854775808 0x7FFFFFFFFFFFFFFF");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("call ret(-9223372036854775808, 9223372036854775807) at 0x9D030000, the entry of block ret, "
                       "with BASIC integers\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  result 0 (64-bit), arguments after the call: -9223372036854775808, 9223372036854775807\n"),
            std::string::npos)
      << r.out;
  // No bus, no timing table.
  EXPECT_EQ(r.out.find("bus timing"), std::string::npos) << r.out;

  // A plain value must fit in a 32-bit register.
  r = RunCfsim(listing + " --call-plain ret 0xFFFFFFFF -0x80000000");
  EXPECT_EQ(r.status, 0) << r.out;
  r = RunCfsim(listing + " --call-plain ret 0x100000000");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("argument 4294967296 of ret does not fit in 32 bits"), std::string::npos) << r.out;
  // A JSON file that cannot be written makes the exit status 1; the report is still there.
  const std::string folder = TempPath("json-folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  r = RunCfsim(listing + " --json " + folder + " --call ret");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("result 0 (64-bit)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cfsim: cannot write " + folder), std::string::npos) << r.out;
  EXPECT_EQ(rmdir(folder.c_str()), 0);  // still an empty folder
  r = RunCfsim(listing + " --call nonesuch");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cfsim: no loaded block has a function nonesuch\nUsage: "), std::string::npos) << r.out;
  std::remove(listing.c_str());
}

TEST(CfsimProgram, JsonOfNamesThatAreNotUtf8) {
  // A listing saved in a single-byte code page: the names reach the JSON file as valid text.
  const std::string listing = TempPath("latin1.bas");
  const std::string path = TempPath("latin1.json");
  std::ofstream(listing) << "CFunction caf\xE9\n  00000000\n  03E00008 00000000\nEnd CFunction\n";
  ProgramRun r = RunCfsim(listing + " --json " + path + " --call caf\xE9 7");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json run = nlohmann::json::parse(ReadFile(path));
  EXPECT_EQ(run.at("blocks").at(0).at("name"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(run.at("calls").at(0).at("arguments_after"), nlohmann::json({7}));
  std::remove(listing.c_str());
  std::remove(path.c_str());
}

// The waveform and the JSON file replace what a link points to, as the converter's destination
// does: the link stays a link, the file keeps its mode, and a failed run leaves it as it was.
TEST(CfsimProgram, OutputFilesThroughALinkKeepTheLinkAndTheMode) {
  const std::string listing = ReturningListing();
  for (const std::string option : {"--json", "--vcd"}) {
    SCOPED_TRACE(option);
    const std::string real = TempPath("real" + option.substr(2));
    const std::string link = TempPath("link" + option.substr(2));
    std::ofstream(real) << "old";
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ProgramRun r = RunCfsim(listing + " " + option + " " + link + " --call ret");
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    const std::string written = ReadFile(real);
    EXPECT_NE(written.find(option == "--json" ? "\"calls\"" : "$enddefinitions"), std::string::npos) << written;
    // A run that cannot start leaves them as they were.
    std::ofstream(real) << "old";
    r = RunCfsim(listing + " " + option + " " + link + " --call nonesuch");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(ReadFile(real), "old");
    std::remove(link.c_str());
    std::remove(real.c_str());
  }
  std::remove(listing.c_str());
}

// Hostile code: a COP1 branch in a delay slot (which aborts the emulation library when it runs)
// ends its call with a named error after the report of the call before it; a loop that toggles
// the clock line forever ends at the instruction budget with its records capped and every edge
// in the waveform file.
TEST(CfsimProgram, HostileCodeEndsItsCallCleanly) {
  const std::string listing = TempPath("hostile.bas");
  std::ofstream(listing) << "CFunction fine\n  00000000\n  03E00008 00000000\nEnd CFunction\n"
                            "CFunction fpu\n  00000000\n  03E00008 45000001\nEnd CFunction\n"
                            "CFunction toggle\n  00000000\n  3C109D00 8E19001C 24040005 0320F809 2405FFFD\n"
                            "  8E19001C 24040005 0320F809 2405FFFE 1000FFF7 00000000\nEnd CFunction\n";
  ProgramRun r = RunCfsim(listing + " --call fine --call fpu");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("call fine() at"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: " + listing + ":7: coprocessor unusable: this chip has no floating-point unit"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("unknown branch"), std::string::npos) << r.out;

  const std::string vcd = TempPath("toggle.vcd");
  const std::string json = TempPath("toggle.json");
  r = RunCfsim(listing + " --pins 5,6 --max-records 10 --max-instructions 100000 --vcd " + vcd + " --json " + json +
               " --call toggle");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no return within 100000 instructions"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("records left out beyond the limit of a call: "), std::string::npos) << r.out;
  EXPECT_LT(r.out.size(), 20'000u);
  std::ifstream in(vcd);
  std::string line;
  int stamps = 0;
  while (std::getline(in, line)) stamps += !line.empty() && line[0] == '#';
  EXPECT_GT(stamps, 1000);
  std::ifstream jsonIn(json);
  const nlohmann::json run = nlohmann::json::parse(jsonIn, nullptr, false);
  ASSERT_FALSE(run.is_discarded());
  EXPECT_EQ(run["calls"][0]["host_calls"].size(), 10u);
  EXPECT_GT(run["calls"][0]["records_left_out"]["host_calls"].get<std::uint64_t>(), 1000u);
  std::remove(json.c_str());
  std::remove(vcd.c_str());
  std::remove(listing.c_str());
}

#ifdef TAPSENSE_MERGE
TEST(CfsimProgram, RunsTheModuleAndWritesTheWaveform) {
  const std::string vcd = TempPath("bus.vcd");
  ProgramRun r = RunCfsim(std::string(TAPSENSE_MERGE) + " --vcd " + vcd + " --call main 3 4 --call FT6206_Read_Reg 0xA3 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("result 0 (64-bit), arguments after the call: 3, 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HostPinSetup(4, 101, 0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("START 70+ A3+ RESTART 71+ 06- STOP"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 6 (0x00000006)"), std::string::npos) << r.out;
  // The timing table comes once: main does not use the bus, the register read does.
  const std::size_t table = r.out.find("  bus timing (fast mode):\n");
  EXPECT_GT(table, r.out.find("call FT6206_Read_Reg")) << r.out;
  EXPECT_EQ(r.out.find("bus timing", table + 3), std::string::npos) << r.out;
  const std::string wave = ReadFile(vcd);
  EXPECT_EQ(wave.rfind("$version cfsim $end", 0), 0u);
  EXPECT_NE(wave.find("$enddefinitions $end"), std::string::npos);
  std::remove(vcd.c_str());

#ifdef TAPSENSE_JOIN
  // A Join listing: every block is loaded, the first at the load address; a block's function
  // takes BASIC integers unless told otherwise.
  r = RunCfsim(std::string(TAPSENSE_JOIN) + " --call-plain Delay 25");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("block Delay: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nblock BBStart: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("call Delay(25) at 0x9D030000, the entry of block Delay\n"), std::string::npos) << r.out;
  r = RunCfsim(std::string(TAPSENSE_JOIN) + " --call BBStart 25");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("call BBStart(25) at 0x9D030120, the entry of block BBStart, with BASIC integers"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("execution left block BBStart into block Delay at 0x"), std::string::npos) << r.out;
#endif

  // An emulation error makes the exit status 1; the JSON file holds the calls up to it.
  const std::string json = TempPath("failed.json");
  r = RunCfsim(std::string(TAPSENSE_MERGE) + " --block tapsense --json " + json +
               " --call main 3 4 --call-plain Delay 0x7FFFFFFF --time-limit 0.001 --call main 3 4");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("time limit"), std::string::npos) << r.out;
  const nlohmann::json run = nlohmann::json::parse(ReadFile(json));
  std::remove(json.c_str());
  ASSERT_EQ(run.at("calls").size(), 2u);
  EXPECT_FALSE(run["calls"][1].at("ok").get<bool>());
  EXPECT_TRUE(run["calls"][1].at("result").is_null());
  EXPECT_NE(run["calls"][1].at("error").get<std::string>().find("time limit"), std::string::npos);
}

// The waveform keeps at most --vcd-edges edges of a call, says how many it left out, and gives
// the levels at the call's end, so the next call's edges start from what the lines were.
TEST(CfsimProgram, WaveformKeepsTheEdgesOfACallUpToItsLimit) {
  const std::string vcd = TempPath("bounded.vcd");
  ProgramRun r = RunCfsim(std::string(TAPSENSE_MERGE) + " --vcd " + vcd + " --vcd-edges 20" +
                          " --call main 3 4 --call FT6206_Read_Reg 0xA3 0 --call FT6206_Read_Reg 0xA3 0");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::size_t first = r.out.find("  waveform: ");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" edges of this call left out of the VCD file beyond the limit of a call (--vcd-edges)\n", first),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  waveform: ", first + 1), std::string::npos) << "both reads say so: " << r.out;
  const std::string wave = ReadFile(vcd);
  std::remove(vcd.c_str());
  EXPECT_NE(wave.find(" edges of this call left out beyond --vcd-edges 20; the levels at its end follow $end\n"),
            std::string::npos)
      << wave;
  // Each read writes its first 20 edges; both lines end the run released (high).
  std::size_t changes = 0;
  char scl = '1', sda = '1';
  std::istringstream lines(wave.substr(wave.find("$enddefinitions")));
  for (std::string line; std::getline(lines, line);) {
    if (line == "0!" || line == "1!") scl = line[0], ++changes;
    if (line == "0\"" || line == "1\"") sda = line[0], ++changes;
  }
  EXPECT_LE(changes, 2u + 2 * 20 + 2 * 2);  // dumpvars, two reads, each with its closing levels
  EXPECT_EQ(scl, '1');
  EXPECT_EQ(sda, '1');
  r = RunCfsim(std::string(TAPSENSE_MERGE) + " --vcd " + vcd + " --call FT6206_Read_Reg 0xA3 0");
  EXPECT_EQ(r.out.find("waveform:"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(vcd).find("left out"), std::string::npos);
  std::remove(vcd.c_str());
}

TEST(CfsimProgram, JsonHoldsEveryCallWithItsBusTransfers) {
  const std::string path = TempPath("run.json");
  ProgramRun r = RunCfsim(std::string(TAPSENSE_MERGE) + " --json " + path +
                          " --call main 200 3 --call FT6206_Read_Reg 0xA3 0 --no-services");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json run = nlohmann::json::parse(ReadFile(path));
  std::remove(path.c_str());
  ASSERT_EQ(run.at("calls").size(), 2u);
  EXPECT_EQ(run.at("blocks").at(0).at("name"), "tapsense");

  const nlohmann::json& main = run["calls"][0];
  EXPECT_EQ(main.at("function"), "main");
  EXPECT_EQ(main.at("style"), "basic");
  EXPECT_EQ(main.at("arguments"), nlohmann::json({200, 3}));
  EXPECT_EQ(main.at("arguments_after"), nlohmann::json({200, 3}));
  EXPECT_EQ(main.at("result"), 0);
  EXPECT_TRUE(main.at("error").is_null());
  EXPECT_FALSE(main.at("used_bus").get<bool>());
  EXPECT_FALSE(main.at("host_calls").empty());  // the JSON keeps them, whatever the text report shows

  const nlohmann::json& read = run["calls"][1];
  EXPECT_EQ(read.at("function"), "FT6206_Read_Reg");
  EXPECT_EQ(read.at("style"), "plain");
  EXPECT_EQ(read.at("result"), 6);
  EXPECT_TRUE(read.at("ok").get<bool>());
  const std::uint64_t start = read.at("start_ps"), end = read.at("end_ps");
  EXPECT_EQ(start, main.at("end_ps").get<std::uint64_t>());
  EXPECT_GT(read.at("instructions").get<std::uint64_t>(), 0u);
  for (const nlohmann::json& call : read.at("host_calls")) {
    EXPECT_GE(call.at("time_ps").get<std::uint64_t>(), start);
    EXPECT_LE(call.at("last_time_ps").get<std::uint64_t>(), end);
  }

  // START 70+ A3+ RESTART 71+ 06- STOP, in time order inside the call.
  ASSERT_EQ(read.at("transfers").size(), 1u);
  const nlohmann::json& events = read["transfers"][0].at("events");
  struct Expected {
    const char* kind;
    int byte;  // -1: no byte
    bool ack;
  };
  const Expected expected[] = {{"start", -1, false},  {"address", 0x70, true}, {"data", 0xA3, true},
                               {"restart", -1, false}, {"address", 0x71, true}, {"data", 0x06, false},
                               {"stop", -1, false}};
  ASSERT_EQ(events.size(), std::size(expected)) << events.dump();
  std::uint64_t last = start;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const nlohmann::json& e = events[i];
    EXPECT_EQ(e.at("kind"), expected[i].kind) << i;
    if (expected[i].byte >= 0) {
      EXPECT_EQ(e.at("byte"), expected[i].byte) << i;
      EXPECT_EQ(e.at("ack").get<bool>(), expected[i].ack) << i;
    }
    const std::uint64_t t = e.at("time_ps");
    EXPECT_GE(t, last) << i;
    EXPECT_LE(t, end) << i;
    last = t;
  }
  EXPECT_EQ(events[1].at("address"), 0x38);
  EXPECT_FALSE(events[1].at("read").get<bool>());
  EXPECT_TRUE(events[4].at("read").get<bool>());
  EXPECT_EQ(read["transfers"][0].at("end_ps"), events[6].at("time_ps"));

  ASSERT_EQ(read.at("timing").size(), 6u);
  for (const nlohmann::json& f : read["timing"]) {
    const std::string verdict = f.at("verdict");
    EXPECT_TRUE(verdict == "meets fast mode" || verdict == "not seen") << f.dump();
  }
  EXPECT_EQ(read["timing"][0].at("parameter"), "tHIGH");
  EXPECT_GT(read["timing"][0].at("measured").get<int>(), 8);
}

TEST(CfsimProgram, RegisterDeviceInPlaceOfTheTouchController) {
  const std::string regs = TempPath("regs.txt");
  std::ofstream(regs) << "# a chip at the touch controller's address\n0xA3=0x42\n0xA4 = 7\n";
  ProgramRun r = RunCfsim(std::string(TAPSENSE_MERGE) + " --device absent --i2c-device 0x38:" + regs +
                          " --i2c-device 0x50 --call main 3 4 --call FT6206_Read_Reg 0xA3 0"
                          " --call FT6206_Write_Reg 0x10 0x55 --call FT6206_Read_Reg 0x10 0 --no-services");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("START 70+ A3+ RESTART 71+ 42- STOP"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 85 (0x00000055)"), std::string::npos) << r.out;

  std::ofstream(regs) << "0xA3=0x142\n";
  r = RunCfsim(std::string(TAPSENSE_MERGE) + " --device absent --i2c-device 0x38:" + regs + " --call main 3 4");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(regs + ":1: \"0xA3=0x142\""), std::string::npos) << r.out;
  std::remove(regs.c_str());
}
#endif

}  // namespace

namespace {

std::string WriteListing(const std::string& name, const std::string& words) {
  const std::string path = TempPath(name + ".bas");
  std::ofstream(path) << "CFunction " << name << "\n  00000000\n  " << words << "\nEnd CFunction\n";
  return path;
}

// copy(a, b): the eight bytes at a go to b.
TEST(CfsimProgram, BasicValuesGoInByTypeAndComeBackAsTheCallLeftThem) {
  const std::string copy = WriteListing("copy", "8C880000 8C890004 ACA80000 03E00008 ACA90004");
  const std::string json = TempPath("copy.json");
  ProgramRun r = RunCfsim(copy + " --json " + json + " --call copy 2.5 -inf");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("call copy(2.5, -inf) at 0x9D030000, the entry of block copy, with BASIC values (FLOATs as 64-bit "
                       "doubles)"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("arguments after the call: 2.5, 2.5"), std::string::npos) << r.out;
  nlohmann::json j = nlohmann::json::parse(ReadFile(json));
  const nlohmann::json& call = j["calls"][0];
  EXPECT_EQ(call["float_format"], "double");
  EXPECT_EQ(call["arguments"][1], (nlohmann::json{{"type", "FLOAT"}, {"text", "-inf"}, {"value", nullptr}}));
  EXPECT_EQ(call["arguments_after"][1], (nlohmann::json{{"type", "FLOAT"}, {"text", "2.5"}, {"value", 2.5}}));

  r = RunCfsim(copy + " --float single --call copy 0.1 '\"ab\\x01\"'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("(FLOATs as 32-bit floats)"), std::string::npos) << r.out;
  // 0.1f (3DCCCCCD) and four bytes of padding overwrite the string's length byte (now 205) and
  // its first seven bytes.
  EXPECT_NE(r.out.find("arguments after the call: 0.1, \"\\xCC\\xCC=\\x00\\x00"), std::string::npos) << r.out;
  std::remove(copy.c_str());
  std::remove(json.c_str());
}

TEST(CfsimProgram, MalformedBasicValuesAreUsageErrors) {
  const std::string copy = WriteListing("copy", "03E00008 00000000");
  for (const char* args : {"--call copy '\"open'", "--call copy '[1,,2]'", "--call copy 1.2.3", "--float half --call copy",
                           "--option NOSUCH=1 --call copy", "--option LCD_CD=300 --call copy"}) {
    ProgramRun r = RunCfsim(copy + " " + args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    EXPECT_NE(r.out.find("Usage: "), std::string::npos) << args << ": " << r.out;
  }
  std::remove(copy.c_str());
}

// probe(): the raw bits of the option record's TOUCH_XSCALE, through the host's table.
TEST(CfsimProgram, OptionSetsARecordFieldWithItsType) {
  const std::string probe = WriteListing("probe", "3C089D00 8D080090 8D020024 03E00008 00001825");
  ProgramRun r = RunCfsim(probe + " --option TOUCH_XSCALE=0.125 --call probe");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("result 1040187392 (64-bit)"), std::string::npos) << r.out;  // 0x3E000000
  std::remove(probe.c_str());
}

}  // namespace

namespace {

// A store that the memory guard stops names the listing's line of the storing word, as every
// fault does, also where the store is the block's last but one word.
TEST(CfsimProgram, AGuardedStoreNamesItsLine) {
  const std::string store = WriteListing("store", "3C01A000 AC200100 03E00008 00000000");
  ProgramRun r = RunCfsim(store + " --call store");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: " + store + ":3: store to 0xA0000100, which is interpreter memory"), std::string::npos)
      << r.out;
  std::remove(store.c_str());
}

}  // namespace

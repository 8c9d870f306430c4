// The cfsim program end to end: its report, its exit status and its waveform file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

ProgramRun RunCfsim(const std::string& args) {
  ProgramRun r;
  const std::string command = std::string(CFSIM_PATH) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "cfsim_" + std::to_string(::getpid()) + "_" + name;
}

TEST(CfsimProgram, UsageAndListingErrors) {
  EXPECT_EQ(RunCfsim("").status, 2);
  EXPECT_EQ(RunCfsim("x.bas").status, 2);  // no call
  EXPECT_EQ(RunCfsim("x.bas --call main --device wobbly").status, 2);
  const std::string bad = TempPath("bad.bas");
  std::ofstream(bad) << "CFunction a\n  00000000\n  XYZ\nEnd CFunction\n";
  ProgramRun r = RunCfsim(bad + " --call a");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 3:"), std::string::npos) << r.out;
  std::remove(bad.c_str());
}

#ifdef TAPSENSE_MERGE
TEST(CfsimProgram, RunsTheModuleAndWritesTheWaveform) {
  const std::string vcd = TempPath("bus.vcd");
  ProgramRun r = RunCfsim(std::string(TAPSENSE_MERGE) + " --vcd " + vcd + " --call main 3 4 --call FT6206_Read_Reg 0xA3 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("result 0 (64-bit)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HostPinSetup(4, 101, 0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("START 70+ A3+ RESTART 71+ 06- STOP"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result 6 (0x00000006)"), std::string::npos) << r.out;
  std::ifstream in(vcd);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str().rfind("$version cfsim $end", 0), 0u);
  EXPECT_NE(s.str().find("$enddefinitions $end"), std::string::npos);
  std::remove(vcd.c_str());

#ifdef TAPSENSE_JOIN
  // A Join listing: every block is loaded, the first at the load address; a block's function
  // takes BASIC integers unless told otherwise.
  r = RunCfsim(std::string(TAPSENSE_JOIN) + " --call-plain Delay 25");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("block Delay: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nblock BBStart: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("call Delay(25) at 0x9D030000\n"), std::string::npos) << r.out;
  r = RunCfsim(std::string(TAPSENSE_JOIN) + " --call BBStart 25");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("call BBStart(25) at 0x9D030120 with BASIC integers"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("execution left block BBStart into block Delay at 0x"), std::string::npos) << r.out;
#endif

  // An emulation error makes the exit status 1.
  r = RunCfsim(std::string(TAPSENSE_MERGE) + " --block tapsense --call-plain Delay 0x7FFFFFFF --time-limit 0.001");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("time limit"), std::string::npos) << r.out;
}
#endif

}  // namespace

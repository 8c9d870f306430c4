// Join listings of toolkit images that call the runtime's helpers: the link puts the helpers in
// the block of the last function before main, never among main's left-out words, and a block
// that calls a helper another block holds is told what works.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

namespace {

using cfconv::testing::RunCommand;

TEST(JoinHelpers, TheHelpersEndTheLastBlockAndOnlyItsCallersAreTold) {
  const auto r = RunCommand(std::string("'") + CFCONV_CLI + "' --join --check '" + JOIN_HELPERS_IMAGE + "' 2>&1");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // percent's block holds __divdi3 and calls it there; quotient's call misses, and nothing of
  // the helpers lies in main's words.
  EXPECT_EQ(r.output.find("main's words"), std::string::npos) << r.output;
  std::size_t lines = 0;
  for (char c : r.output) lines += c == '\n';
  EXPECT_EQ(lines, 1u) << r.output;
  EXPECT_NE(r.output.find("calls __divdi3 at"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("inside percent, another block of the Join listing"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Use Merge, or make every call of __divdi3 from the block of percent, which holds it"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("move the code into a function of its own"), std::string::npos) << r.output;
}

}  // namespace

// The math functions built for the chip and run under cfsim give the same bits as the host's
// build of the same C (which math_accuracy_test holds to MPFR): on every structured argument and
// on seeded random arguments from each range. CFUNCTION_MATH_SIM_ARGUMENTS sets the random
// arguments per range (1000 by default).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "math_functions.h"
#include "probe_runner.h"
#include "toolkit_test_util.h"

namespace {

using mathfunctions::Function;
using mathfunctions::Pair;

using toolkittest::EnvNumber;
using toolkittest::Hex;
using MathProbe = toolkittest::ProbeRunner;

class MathSim : public ::testing::TestWithParam<Function> {
 protected:
  static void SetUpTestSuite() { probe_ = new MathProbe(MATH_PROBE_LISTING); }
  static void TearDownTestSuite() {
    delete probe_;
    probe_ = nullptr;
  }
  static MathProbe* probe_;
};
MathProbe* MathSim::probe_ = nullptr;

TEST_P(MathSim, ChipAndHostGiveTheSameBits) {
  ASSERT_TRUE(probe_->Error().empty()) << probe_->Error();
  const Function& fn = GetParam();
  std::vector<Pair> pairs = mathfunctions::Structured(fn);
  const std::uint64_t perRange = EnvNumber("CFUNCTION_MATH_SIM_ARGUMENTS", 1000);
  std::mt19937_64 rng(EnvNumber("CFUNCTION_MATH_SEED", 20270104) ^ std::hash<std::string>{}(fn.name));
  for (const mathfunctions::Range& range : fn.ranges)
    for (std::uint64_t i = 0; i < perRange; ++i) pairs.push_back(range.draw(rng));
  std::string fault;
  const std::vector<std::uint64_t> got = probe_->Run(fn.name, pairs, &fault);
  ASSERT_EQ(got.size(), pairs.size()) << fn.name << ": the call failed: " << fault;
  int bad = 0;
  std::string report;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [a, b] = pairs[i];
    const std::uint64_t host = fn.arity == 1 ? fn.ours1(a) : fn.ours2(a, b);
    if (got[i] == host) continue;
    if (++bad <= 5)
      report += "  " + std::string(fn.name) + "(" + Hex(a) + (fn.arity == 2 ? ", " + Hex(b) : "") + ") gave " +
                Hex(got[i]) + " on the chip, " + Hex(host) + " on the host\n";
  }
  EXPECT_EQ(bad, 0) << report;
}

#ifdef MATH_PROBE_CLANG_LISTING
// Callers built by clang pass and take the arguments and results the same way.
TEST(MathSimClang, ClangBuiltCallersGetTheSameBitsOnStructuredArguments) {
  MathProbe probe(MATH_PROBE_CLANG_LISTING);
  ASSERT_TRUE(probe.Error().empty()) << probe.Error();
  for (const Function& fn : mathfunctions::All()) {
    const std::vector<Pair> pairs = mathfunctions::Structured(fn);
    std::string fault;
    const std::vector<std::uint64_t> got = probe.Run(fn.name, pairs, &fault);
    ASSERT_EQ(got.size(), pairs.size()) << fn.name << ": the call failed: " << fault;
    int bad = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto [a, b] = pairs[i];
      const std::uint64_t host = fn.arity == 1 ? fn.ours1(a) : fn.ours2(a, b);
      if (got[i] != host && ++bad <= 3)
        ADD_FAILURE() << fn.name << "(" << Hex(a) << (fn.arity == 2 ? ", " + Hex(b) : "") << ") gave " << Hex(got[i])
                      << " from clang's caller, " << Hex(host) << " on the host";
    }
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Functions, MathSim, ::testing::ValuesIn(mathfunctions::All()),
                         [](const ::testing::TestParamInfo<Function>& info) { return std::string(info.param.name); });

}  // namespace

// The soft-float runtime run in the emulated chip and compared bit for bit with the host's own
// arithmetic (every NaN it makes exactly the default NaN): every pair of a table of special
// operands, the structured operands of float_cases.h and many random pairs per helper.
// Each emulator call runs one of the probe's loops over thousands of operand pairs, passed as
// BASIC INTEGER arrays of bit patterns.
//
// CFUNCTION_FLOAT_SEED sets the random seed and CFUNCTION_FLOAT_PAIRS the random pairs per
// helper (100000 by default); scripts/float-long-run runs ten million.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "float_cases.h"
#include "probe_runner.h"
#include "toolkit_test_util.h"

namespace {

using floatcases::Kind;
using floatcases::Operation;

using toolkittest::EnvNumber;
using toolkittest::Hex;
using Pair = toolkittest::BitPair;
using FloatRuntime = toolkittest::ProbeRunner;

// Runs op on every pair and names the first mismatches; returns how many there were.
std::size_t Mismatches(FloatRuntime& runtime, const Operation& op, const std::vector<Pair>& pairs,
                       std::string* report) {
  std::string fault;
  const std::vector<std::uint64_t> got = runtime.Run(op.probe, pairs, &fault);
  if (got.size() != pairs.size()) {
    *report = std::string(op.name) + ": the call failed: " + fault;
    return pairs.size();
  }
  std::size_t bad = 0;
  std::ostringstream text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::uint64_t expected = floatcases::Fit(op.out, op.host(pairs[i].first, pairs[i].second));
    if (floatcases::Matches(op, got[i], expected)) continue;
    if (++bad <= 5) {
      text << "  " << op.name << "(" << Hex(pairs[i].first);
      if (op.arity == 2) text << ", " << Hex(pairs[i].second);
      text << ") gave " << Hex(got[i]) << ", the host " << Hex(expected);
      if (!floatcases::SignOnly(op) && floatcases::IsNan(op.out, expected)) text << " (a NaN: the default NaN is due)";
      text << "\n";
    }
  }
  *report = text.str();
  return bad;
}

std::vector<Pair> SpecialPairs(const Operation& op) {
  const std::vector<std::uint64_t>& values = floatcases::Specials(op.in);
  std::vector<Pair> pairs;
  for (std::uint64_t a : values) {
    if (op.arity == 1) {
      pairs.push_back({floatcases::Fit(op.in, a), 0});
      continue;
    }
    for (std::uint64_t b : values) pairs.push_back({floatcases::Fit(op.in, a), floatcases::Fit(op.in, b)});
  }
  return pairs;
}

class FloatRuntimeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { runtime_ = new FloatRuntime(FLOAT_PROBE_LISTING); }
  static void TearDownTestSuite() {
    delete runtime_;
    runtime_ = nullptr;
  }
  static FloatRuntime* runtime_;
};
FloatRuntime* FloatRuntimeTest::runtime_ = nullptr;

TEST_F(FloatRuntimeTest, EveryPairOfSpecialOperandsMatchesTheHost) {
  ASSERT_TRUE(runtime_->Error().empty()) << runtime_->Error();
  for (const Operation& op : floatcases::Operations()) {
    std::string report;
    EXPECT_EQ(Mismatches(*runtime_, op, SpecialPairs(op), &report), 0u) << report;
  }
}

TEST_F(FloatRuntimeTest, RandomOperandsMatchTheHost) {
  ASSERT_TRUE(runtime_->Error().empty()) << runtime_->Error();
  const std::uint64_t seed = EnvNumber("CFUNCTION_FLOAT_SEED", 20261224);
  const std::uint64_t perHelper = EnvNumber("CFUNCTION_FLOAT_PAIRS", 100000);
  std::printf("float runtime: %" PRIu64 " random operand pairs per helper, seed %" PRIu64
              " (CFUNCTION_FLOAT_SEED)\n", perHelper, seed);
  for (const Operation& op : floatcases::Operations()) {
    std::mt19937_64 rng(seed ^ std::hash<std::string>{}(op.probe));
    std::uint64_t done = 0;
    std::size_t bad = 0;
    std::string reports;
    while (done < perHelper) {
      const std::uint64_t count = std::min<std::uint64_t>(perHelper - done, 64 * FloatRuntime::kBatch);
      std::vector<Pair> pairs;
      pairs.reserve(count);
      for (std::uint64_t i = 0; i < count; ++i) {
        auto [a, b] = floatcases::RandomPair(op, rng);
        pairs.push_back({a, b});
      }
      std::string report;
      bad += Mismatches(*runtime_, op, pairs, &report);
      if (reports.size() < 2000) reports += report;
      done += count;
    }
    EXPECT_EQ(bad, 0u) << op.name << ", seed " << seed << ":\n" << reports;
  }
}

// Every helper on the structured operands (runs and pairs of bits at every boundary exponent,
// partners at every alignment distance), which reach the rounding corners random ones miss.
TEST_F(FloatRuntimeTest, StructuredOperandsMatchTheHost) {
  ASSERT_TRUE(runtime_->Error().empty()) << runtime_->Error();
  for (const Operation& op : floatcases::Operations()) {
    std::vector<Pair> pairs;
    for (auto [a, b] : floatcases::StructuredPairs(op)) pairs.push_back({a, b});
    std::string report;
    EXPECT_EQ(Mismatches(*runtime_, op, pairs, &report), 0u) << op.name << " on " << pairs.size()
                                                             << " structured operands:\n" << report;
  }
}

#ifdef FLOAT_PROBE_CLANG_LISTING
// Callers built by clang use the same helpers with the same conventions.
TEST(FloatRuntimeClangTest, ClangBuiltCallersMatchTheHostOnSpecialOperands) {
  FloatRuntime runtime(FLOAT_PROBE_CLANG_LISTING);
  ASSERT_TRUE(runtime.Error().empty()) << runtime.Error();
  for (const Operation& op : floatcases::Operations()) {
    std::string report;
    EXPECT_EQ(Mismatches(runtime, op, SpecialPairs(op), &report), 0u) << report;
  }
}
#endif

}  // namespace

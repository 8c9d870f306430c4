// Instructions per operation of every soft-float helper under cfsim: the mean and the largest
// over random normal operands, the largest over special, random and structured operands too, and
// the goal; beside each helper of libgcc 12's soft-fp, the same figures for libgcc's helper,
// built with the same recipe into the same probe (when the build had GCC's sources). A helper's
// count runs from its first instruction to its return's delay slot (the caller's jal and its
// delay slot not included).
//
//   float_cost [PAIRS]   PAIRS random normal operand pairs per helper (20000 by default)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "float_cases.h"
#include "probe_meter.h"

namespace {

using floatcases::Kind;
using floatcases::Operation;

bool Wide(Kind k) { return k == Kind::F64 || k == Kind::I64 || k == Kind::U64; }

// The goals, in instructions per operation.
int Goal(const std::string& name) {
  const bool single = name.find("sf") != std::string::npos || (name.rfind("__", 0) != 0 && name.back() == 'f');
  if (name.find("add") != std::string::npos || name.find("sub") != std::string::npos) return single ? 50 : 90;
  if (name.find("mul") != std::string::npos) return single ? 45 : 120;
  if (name.find("div") != std::string::npos) return single ? 90 : 250;
  if (name == "sqrtf") return 150;
  if (name == "sqrt") return 400;
  if (name.find("float") != std::string::npos || name.find("fix") != std::string::npos) return single ? 25 : 0;
  if (name.find("eq") != std::string::npos || name.find("ne") != std::string::npos ||
      name.find("lt") != std::string::npos || name.find("le") != std::string::npos ||
      name.find("gt") != std::string::npos || name.find("ge") != std::string::npos ||
      name.find("unord") != std::string::npos)
    return single ? 15 : 0;
  return 0;
}

using Meter = benchfloat::ProbeMeter;

// A pair of random normal operands for the helper: floats near 1 (within 2^±20), positive for
// sqrt, within the integer's range for a conversion to an integer.
std::pair<std::uint64_t, std::uint64_t> NormalPair(const Operation& op, std::mt19937_64& rng) {
  if (op.in != Kind::F32 && op.in != Kind::F64) return {floatcases::RandomInteger(op.in, rng), 0};
  const bool toInteger = op.out != Kind::F32 && op.out != Kind::F64;
  const int center = toInteger ? (Wide(op.out) ? 31 : 15) : 0;
  const int spread = toInteger ? (Wide(op.out) ? 31 : 15) : 20;
  std::uint64_t a = floatcases::RandomNormal(op.in, rng, center, spread);
  std::uint64_t b = floatcases::RandomNormal(op.in, rng, center, spread);
  if (std::string(op.name).rfind("sqrt", 0) == 0) a &= op.in == Kind::F32 ? 0x7FFFFFFF : ~(std::uint64_t{1} << 63);
  return {a, b};
}

// A helper's figures on one probe: the mean and worst over random normal operands, and the
// worst over those, the special operands, random bit patterns and structured operands.
struct Cost {
  double mean = 0;
  std::uint64_t worstNormal = 0;
  std::uint64_t worst = 0;
};

Cost Measure(Meter& meter, const Operation& op, std::uint64_t pairs, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uint64_t total = 0;
  Cost cost;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    auto [a, b] = NormalPair(op, rng);
    const std::uint64_t n = meter.Cost(op.probe, Wide(op.in), a, b);
    total += n;
    cost.worstNormal = std::max(cost.worstNormal, n);
  }
  cost.mean = static_cast<double>(total) / static_cast<double>(pairs);
  cost.worst = cost.worstNormal;
  for (std::uint64_t a : floatcases::Specials(op.in)) {
    for (std::uint64_t b : floatcases::Specials(op.in)) {
      cost.worst =
          std::max(cost.worst, meter.Cost(op.probe, Wide(op.in), floatcases::Fit(op.in, a), floatcases::Fit(op.in, b)));
      if (op.arity == 1) break;
    }
  }
  for (std::uint64_t i = 0; i < pairs / 4; ++i) {
    auto [a, b] = floatcases::RandomPair(op, rng);
    cost.worst = std::max(cost.worst, meter.Cost(op.probe, Wide(op.in), a, b));
  }
  // Every eighth structured pair: the slow paths' corners (subnormal results, long carries).
  const auto structured = floatcases::StructuredPairs(op);
  for (std::size_t i = 0; i < structured.size(); i += 8)
    cost.worst = std::max(cost.worst, meter.Cost(op.probe, Wide(op.in), structured[i].first, structured[i].second));
  return cost;
}

std::unique_ptr<Meter> MeterOf(const char* listing) { return std::make_unique<Meter>("float_cost", listing); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 20000;
  std::unique_ptr<Meter> ours = MeterOf(FLOAT_PROBE_LISTING);
#ifdef LIBGCC_PROBE_LISTING
  std::unique_ptr<Meter> libgcc = MeterOf(LIBGCC_PROBE_LISTING);
#else
  std::unique_ptr<Meter> libgcc;
#endif
  const std::uint64_t seed = 20261224;
  std::printf("Instructions per operation under cfsim, %" PRIu64 " random normal operand pairs per helper "
              "(seed %" PRIu64 "), worst case also over the special, random bit pattern and structured operands%s.\n\n",
              pairs, seed, libgcc ? "; libgcc 12's soft-fp beside each of its helpers" : "");
  std::printf("| helper | mean | libgcc | worst (normal) | libgcc | worst seen | libgcc | goal |\n"
              "|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Operation& op : floatcases::Operations()) {
    if (std::strchr(op.name, ' ')) continue;  // the C operators: the same helpers as __eqsf2 ...
    const Cost cost = Measure(*ours, op, pairs, seed);
    std::string peer[3] = {"", "", ""};
    if (libgcc && std::string(op.name).rfind("__", 0) == 0) {  // libgcc has the helpers, not math.h
      const Cost theirs = Measure(*libgcc, op, pairs, seed);
      char mean[32];
      std::snprintf(mean, sizeof mean, "%.1f", theirs.mean);
      peer[0] = mean;
      peer[1] = std::to_string(theirs.worstNormal);
      peer[2] = std::to_string(theirs.worst);
    }
    const int goal = Goal(op.name);
    std::printf("| `%s` | %.1f | %s | %" PRIu64 " | %s | %" PRIu64 " | %s | %s |\n", op.name, cost.mean,
                peer[0].c_str(), cost.worstNormal, peer[1].c_str(), cost.worst, peer[2].c_str(),
                goal ? std::to_string(goal).c_str() : "");
  }
  return 0;
}

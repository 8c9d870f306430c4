// Instructions per call of every math function under cfsim: the mean over seeded random
// arguments on the range a BASIC program uses (the function's first range), the largest over
// those, over its other ranges and over its structured arguments, and the goal (half of musl's
// mean on the same range). A call's count runs from the function's first instruction to its
// return (the caller's jal and delay slot not included).
//
//   math_cost [ARGUMENTS]   random arguments per function (2000 by default)
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "math_functions.h"
#include "probe_meter.h"

namespace {

using mathfunctions::Format;
using mathfunctions::Function;

// musl's mean instructions per call, built as a CFunction and run under cfsim on the same ranges.
int Musl(const std::string& name) {
  static const std::pair<const char*, int> figures[] = {
      {"sin", 2743},  {"cos", 2751},   {"tan", 4213},   {"atan", 2828},  {"atan2", 3259}, {"exp", 1960},
      {"log", 2300},  {"pow", 6602},   {"fmod", 157},   {"sinf", 1536},  {"cosf", 1524},  {"tanf", 2127},
      {"atanf", 839}, {"atan2f", 1058}, {"expf", 1241}, {"logf", 1269},  {"powf", 2793},  {"fmodf", 102}};
  for (const auto& [n, v] : figures)
    if (name == n) return v;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 2000;
  benchfloat::ProbeMeter meter("math_cost", MATH_PROBE_LISTING);
  const std::uint64_t seed = 20270104;
  std::printf("Instructions per call under cfsim, %" PRIu64 " random arguments per function on its first range "
              "(seed %" PRIu64 "); worst also over its other ranges and structured arguments.\n\n",
              count, seed);
  std::printf("| function | range | mean | worst (range) | worst seen | goal | musl |\n"
              "|---|---|---:|---:|---:|---:|---:|\n");
  for (const Function& fn : mathfunctions::All()) {
    std::mt19937_64 rng(seed);
    std::uint64_t total = 0, worstRange = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto [a, b] = fn.ranges[0].draw(rng);
      const std::uint64_t cost = meter.Cost(fn.name, fn.format == Format::F64, a, b);
      total += cost;
      worstRange = std::max(worstRange, cost);
    }
    std::uint64_t worst = worstRange;
    for (std::size_t r = 1; r < fn.ranges.size(); ++r)
      for (std::uint64_t i = 0; i < count / 4; ++i) {
        const auto [a, b] = fn.ranges[r].draw(rng);
        worst = std::max(worst, meter.Cost(fn.name, fn.format == Format::F64, a, b));
      }
    for (const auto& [a, b] : mathfunctions::Structured(fn))
      worst = std::max(worst, meter.Cost(fn.name, fn.format == Format::F64, a, b));
    const int musl = Musl(fn.name);
    std::printf("| `%s` | %s | %.0f | %" PRIu64 " | %" PRIu64 " | %s | %s |\n", fn.name, fn.ranges[0].name,
                static_cast<double>(total) / static_cast<double>(count), worstRange, worst,
                musl ? std::to_string(musl / 2).c_str() : "", musl ? std::to_string(musl).c_str() : "");
  }
  return 0;
}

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

#include "engine/machine.h"
#include "listing/listing_reader.h"
#include "math_functions.h"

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

class Meter {
 public:
  explicit Meter(const cfsim::ListingBlock& block) {
    auto made = cfsim::Machine::Create(block, cfsim::MachineConfig{});
    if (!made) {
      std::fprintf(stderr, "math_cost: %s\n", made.error().message.c_str());
      std::exit(1);
    }
    machine_ = std::move(*made);
    base_ = Count("none", Format::F32, 0, 0) - 2;  // one_none calls a function of two instructions
  }
  std::uint64_t Cost(const Function& fn, std::uint64_t a, std::uint64_t b) {
    return Count(fn.name, fn.format, a, b) - base_;
  }

 private:
  std::uint64_t Count(const std::string& name, Format f, std::uint64_t a, std::uint64_t b) {
    std::vector<cfsim::CallArg> args;
    for (std::uint64_t v : {a, b}) {
      args.push_back(cfsim::CallArg{false, static_cast<std::int64_t>(v & 0xFFFFFFFF)});
      if (f == Format::F64) args.push_back(cfsim::CallArg{false, static_cast<std::int64_t>(v >> 32)});
    }
    cfsim::CallResult r = machine_->Call("one_" + name, args);
    if (!r.Returned()) {
      std::fprintf(stderr, "math_cost: one_%s: %s\n", name.c_str(), r.fault->message.c_str());
      std::exit(1);
    }
    return r.instructions;
  }
  std::unique_ptr<cfsim::Machine> machine_;
  std::uint64_t base_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 2000;
  auto read = cfsim::ReadListingFile(MATH_PROBE_LISTING);
  if (!read || read->blocks.empty()) {
    std::fprintf(stderr, "math_cost: cannot read %s\n", MATH_PROBE_LISTING);
    return 1;
  }
  Meter meter(read->blocks[0]);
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
      const std::uint64_t cost = meter.Cost(fn, a, b);
      total += cost;
      worstRange = std::max(worstRange, cost);
    }
    std::uint64_t worst = worstRange;
    for (std::size_t r = 1; r < fn.ranges.size(); ++r)
      for (std::uint64_t i = 0; i < count / 4; ++i) {
        const auto [a, b] = fn.ranges[r].draw(rng);
        worst = std::max(worst, meter.Cost(fn, a, b));
      }
    for (const auto& [a, b] : mathfunctions::Structured(fn)) worst = std::max(worst, meter.Cost(fn, a, b));
    const int musl = Musl(fn.name);
    std::printf("| `%s` | %s | %.0f | %" PRIu64 " | %" PRIu64 " | %s | %s |\n", fn.name, fn.ranges[0].name,
                static_cast<double>(total) / static_cast<double>(count), worstRange, worst,
                musl ? std::to_string(musl / 2).c_str() : "", musl ? std::to_string(musl).c_str() : "");
  }
  return 0;
}

// Wall time of whole calls on the converted module, each with the waits on the core timer
// skipped (skip:1) and run instruction by instruction (skip:0), side by side.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/machine.h"
#include "listing/listing_reader.h"

namespace {

const cfsim::ListingBlock& ModuleBlock() {
  static auto listing = [] {
    std::ifstream in(TAPSENSE_MERGE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return cfsim::ReadListing(s.str());
  }();
  if (!listing.has_value() || listing->blocks.empty()) std::abort();
  return listing->blocks[0];
}

std::unique_ptr<cfsim::Machine> BoundMachine(cfsim::MachineConfig config, bool skip) {
  config.skipWaits = skip;
  auto made = cfsim::Machine::Create(ModuleBlock(), config);
  if (!made) std::abort();
  std::unique_ptr<cfsim::Machine> m = std::move(*made);
  m->Call("main", {cfsim::CallArg{true, 3}, cfsim::CallArg{true, 4}});
  return m;
}

// Runs the call once per iteration; reports simulated instructions per wall second and the
// simulated length of one call.
template <typename Call>
void RunCalls(benchmark::State& state, cfsim::Machine& m, Call call) {
  std::uint64_t instructions = 0, simPs = 0;
  for (auto _ : state) {
    cfsim::CallResult r = call(m);
    if (!r.Returned()) state.SkipWithError(r.fault->message.c_str());
    instructions += r.instructions;
    simPs += r.endPs - r.startPs;
  }
  state.counters["sim_instr_per_s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["sim_us_per_call"] =
      benchmark::Counter(static_cast<double>(simPs) / 1e6 / static_cast<double>(state.iterations()));
}

cfsim::CallResult ReadChipId(cfsim::Machine& m) {
  return m.Call("FT6206_Read_Reg", {cfsim::CallArg{false, 0xA3}, cfsim::CallArg{false, 0}});
}

// One register read, with the whole bus and device model at work.
void BM_RegisterRead(benchmark::State& state) {
  cfsim::MachineConfig config;
  config.cpuHz = static_cast<std::uint32_t>(state.range(0));
  auto m = BoundMachine(config, state.range(1) != 0);
  RunCalls(state, *m, ReadChipId);
}
BENCHMARK(BM_RegisterRead)
    ->ArgNames({"hz", "skip"})
    ->ArgsProduct({{40'000'000, 120'000'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A register read while the device holds SCL low for good: every one of its 35 bits waits
// out the 5 s time-out, 175 s of simulated time in all.
void BM_RegisterReadSclHeldLow(benchmark::State& state) {
  cfsim::MachineConfig config;
  config.device.mode = cfsim::DeviceMode::HoldingScl;
  config.maxInstructions = 4'000'000'000;  // run whole, every turn of the waits, without skipping
  auto m = BoundMachine(config, state.range(0) != 0);
  RunCalls(state, *m, ReadChipId);
}
BENCHMARK(BM_RegisterReadSclHeldLow)->ArgName("skip")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterReadSclHeldLow)->Name("BM_RegisterReadSclHeldLow/repeated")->ArgName("skip")->Arg(1)->Unit(benchmark::kMillisecond);

// A register read from a device that stretches the clock for 50 us after its address.
void BM_RegisterReadStretching(benchmark::State& state) {
  cfsim::MachineConfig config;
  config.device = cfsim::DeviceSettings{cfsim::DeviceMode::Stretching, 50'000'000};
  auto m = BoundMachine(config, state.range(0) != 0);
  RunCalls(state, *m, ReadChipId);
}
BENCHMARK(BM_RegisterReadStretching)->ArgName("skip")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The core-timer busy loop alone: Delay of one million ticks. Count wraps every 2^32 ticks
// (215 s at 40 MHz); a Delay whose end passes the wrap returns at once, as on the chip, so over
// the many calls of the skipping run the simulated time per call averages below 50 ms.
void BM_DelayLoop(benchmark::State& state) {
  auto m = BoundMachine(cfsim::MachineConfig{}, state.range(0) != 0);
  RunCalls(state, *m, [](cfsim::Machine& machine) { return machine.Call("Delay", {cfsim::CallArg{false, 1'000'000}}); });
}
BENCHMARK(BM_DelayLoop)->ArgName("skip")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

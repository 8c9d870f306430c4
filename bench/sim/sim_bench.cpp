// Emulation speed: simulated instructions per second of wall time, and the wall time of one
// FT6206 register read at 40 MHz, on the converted module.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "listing_reader.h"
#include "machine.h"

namespace {

const cfsim::ListingBlock& ModuleBlock() {
  static const cfsim::ListingReadResult listing = [] {
    std::ifstream in(TAPSENSE_MERGE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return cfsim::ReadListing(s.str());
  }();
  if (!listing.ok() || listing.blocks.empty()) std::abort();
  return listing.blocks[0];
}

std::unique_ptr<cfsim::Machine> BoundMachine(std::uint32_t hz) {
  cfsim::MachineConfig config;
  config.cpuHz = hz;
  std::string error;
  auto m = cfsim::Machine::Create(ModuleBlock(), config, &error);
  if (!m) std::abort();
  m->Call("main", {cfsim::CallArg{true, 3}, cfsim::CallArg{true, 4}});
  return m;
}

void Report(benchmark::State& state, const cfsim::Machine& m, std::uint64_t servicesBefore, std::uint64_t instructions,
            std::uint64_t simPs) {
  state.counters["sim_instr_per_s"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["sim_us_per_call"] = benchmark::Counter(
      static_cast<double>(simPs) / 1e6 / static_cast<double>(state.iterations()));
  state.counters["services_per_call"] = benchmark::Counter(
      static_cast<double>(m.GetBoard().ServiceCount() - servicesBefore) / static_cast<double>(state.iterations()));
}

// One register read, with the whole bus and device model at work.
void BM_RegisterRead(benchmark::State& state) {
  auto m = BoundMachine(static_cast<std::uint32_t>(state.range(0)));
  std::uint64_t instructions = 0, simPs = 0;
  const std::uint64_t servicesBefore = m->GetBoard().ServiceCount();
  for (auto _ : state) {
    cfsim::CallResult r = m->Call("FT6206_Read_Reg", {cfsim::CallArg{false, 0xA3}, cfsim::CallArg{false, 0}});
    if (!r.ok || r.v0 != 6) state.SkipWithError("read failed");
    instructions += r.instructions;
    simPs += r.endPs - r.startPs;
  }
  Report(state, *m, servicesBefore, instructions, simPs);
}
BENCHMARK(BM_RegisterRead)->Arg(40'000'000)->Arg(120'000'000)->Unit(benchmark::kMicrosecond);

// The core-timer busy loop alone: Delay of one million ticks.
void BM_DelayLoop(benchmark::State& state) {
  auto m = BoundMachine(40'000'000);
  std::uint64_t instructions = 0, simPs = 0;
  const std::uint64_t servicesBefore = m->GetBoard().ServiceCount();
  for (auto _ : state) {
    cfsim::CallResult r = m->Call("Delay", {cfsim::CallArg{false, 1'000'000}});
    if (!r.ok) state.SkipWithError("delay failed");
    instructions += r.instructions;
    simPs += r.endPs - r.startPs;
  }
  Report(state, *m, servicesBefore, instructions, simPs);
}
BENCHMARK(BM_DelayLoop)->Unit(benchmark::kMillisecond);

// A clock-stretch wait that times out: polling HostPinLevel for 5 s of simulated time at 1.6 MHz.
void BM_StretchTimeout(benchmark::State& state) {
  cfsim::MachineConfig config;
  config.cpuHz = 1'600'000;
  config.device.mode = cfsim::DeviceMode::HoldingScl;
  std::string error;
  auto m = cfsim::Machine::Create(ModuleBlock(), config, &error);
  if (!m) std::abort();
  m->Call("main", {cfsim::CallArg{true, 3}, cfsim::CallArg{true, 4}});
  std::uint64_t instructions = 0, simPs = 0;
  const std::uint64_t servicesBefore = m->GetBoard().ServiceCount();
  const std::uint32_t speed = 1, timeout = 800 * 5000;
  for (auto _ : state) {
    cfsim::CallResult r =
        m->Call("BBWriteBit", {cfsim::CallArg{false, speed}, cfsim::CallArg{false, timeout}, cfsim::CallArg{false, 1}});
    if (!r.ok) state.SkipWithError("bit failed");
    instructions += r.instructions;
    simPs += r.endPs - r.startPs;
  }
  Report(state, *m, servicesBefore, instructions, simPs);
}
BENCHMARK(BM_StretchTimeout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

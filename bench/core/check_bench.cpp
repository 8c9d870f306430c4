// The CFunction check over text sections of 64 KiB, 1 MiB and 16 MiB of module-like code: calls
// through the interpreter's table, calls between functions, loads, stores and branches, with a
// function start every 64 words. The time per byte should not grow with the size. And the check
// as a run makes it (the first findings with their text) over random words with 101 functions,
// and with one, as the command-line benchmark's images: in one pass, and cut into ranges
// checked at once (inside the one function too).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cfunction_check.h"
#include "types.h"

namespace {

// One function's worth of words, as the module's code looks.
constexpr std::uint32_t kBody[] = {
    0x27bdffe0,  // addiu sp, sp, -32
    0xafbf001c,  // sw ra, 28(sp)
    0x3c109d00,  // lui s0, 0x9d00
    0x8e02001c,  // lw v0, 28(s0)
    0x8e030090,  // lw v1, 144(s0)
    0x0040f809,  // jalr v0
    0x8064002e,  // lb a0, 46(v1)
    0x0f400000,  // jal 0x9d000000
    0x02202025,  // move a0, s1
    0x1440fffd,  // bnez v0, back
    0x00000000,  // nop
    0x8fbf001c,  // lw ra, 28(sp)
    0x03e00008,  // jr ra
    0x27bd0020,  // addiu sp, sp, 32
};

struct BenchInput {
  std::vector<std::uint8_t> bytes;
  cfconv::CheckInput input;
};

BenchInput MakeInput(std::uint32_t textBytes, cfconv::ConversionMode mode) {
  BenchInput b;
  b.bytes.reserve(textBytes);
  for (std::uint32_t i = 0; i < textBytes / 4; ++i) {
    const std::uint32_t w = kBody[i % std::size(kBody)];
    for (int k = 0; k < 4; ++k) b.bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  cfconv::CheckInput& in = b.input;
  in.merge = IsMerge(mode);
  in.textAddress = 0x9D000000;
  in.text = b.bytes;
  in.sections = {{".text", in.textAddress, textBytes, true, true}};
  for (std::uint32_t at = 0; at < textBytes; at += 256) {
    in.functions.push_back({in.textAddress + at, 0, "f" + std::to_string(at)});
  }
  in.functions.push_back({in.textAddress + textBytes - 256, 0, "main"});
  in.mainAddress = in.textAddress + textBytes - 256;
  return b;
}

void BM_Check(benchmark::State& state, cfconv::ConversionMode mode) {
  const auto textBytes = static_cast<std::uint32_t>(state.range(0));
  const BenchInput b = MakeInput(textBytes, mode);
  std::size_t findings = 0;
  for (auto _ : state) {
    const auto result = cfconv::CheckCFunction(b.input);
    findings = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * textBytes);
  state.counters["findings"] = static_cast<double>(findings);
}

// The words of bench_image.cpp's random text: one in sixteen a call, the rest random.
BenchInput MakeRandomInput(std::uint32_t textBytes, int functions) {
  BenchInput b;
  const std::uint32_t base = 0x9D000000, words = textBytes / 4;
  std::uint32_t random = 12345;
  for (std::uint32_t i = 0; i < words; ++i) {
    random = random * 1103515245u + 12345u;
    const std::uint32_t target = base + (i & ~0xFFFu) * 4;
    const std::uint32_t w = i % 16 == 5 ? 0x0C000000u | ((target >> 2) & 0x03FFFFFFu) : (random & 0xF3FFFFFFu);
    for (int k = 0; k < 4; ++k) b.bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  cfconv::CheckInput& in = b.input;
  in.textAddress = base;
  in.text = b.bytes;
  in.sections = {{".text", base, textBytes, true, true}};
  const std::uint32_t stride = words / functions * 4;
  for (int f = 0; f < functions; ++f) {
    in.functions.push_back({base + stride * f, 0, f == functions - 1 ? "main" : "function_" + std::to_string(f)});
  }
  in.mainAddress = base + stride * (functions - 1);
  return b;
}

// Arguments: the text's size, 1 for one pass or 0 for the ranges of DefaultCheckSplit, and the
// number of functions.
void BM_CheckRandomShown(benchmark::State& state) {
  const BenchInput b = MakeRandomInput(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(2)));
  const cfconv::CheckSplit split = state.range(1) == 1 ? cfconv::CheckSplit{1} : cfconv::DefaultCheckSplit();
  for (auto _ : state) {
    const auto report = cfconv::CheckCFunction(b.input, cfconv::kShownFindings, split);
    benchmark::DoNotOptimize(report.findings.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.counters["most_ranges"] = static_cast<double>(split.ranges);  // fewer on a small text
}

void BM_CheckMerge(benchmark::State& state) { BM_Check(state, cfconv::ConversionMode::Merge); }
void BM_CheckJoin(benchmark::State& state) { BM_Check(state, cfconv::ConversionMode::Join); }
BENCHMARK(BM_CheckMerge)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckJoin)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckRandomShown)
    ->ArgsProduct({{1 << 20, 16 << 20}, {1, 0}, {101, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Reading an image and generating its listing, for text sections of 64 KiB, 1 MiB and 16 MiB.
#include <benchmark/benchmark.h>

#include "bench_image.h"
#include "elf_image.h"
#include "listing.h"

namespace {

void BM_ConvertImage(benchmark::State& state) {
  const auto textBytes = static_cast<std::uint32_t>(state.range(0));
  cfconv::SourceFile source(cfconv::bench::MakeBenchImage(textBytes));
  cfconv::LogView log{[] {}, [](std::string_view) {}};
  cfconv::FunctionTable table;
  std::size_t listingBytes = 0;
  for (auto _ : state) {
    auto read = cfconv::ReadImage(source, "    ", table, log);
    std::vector<cfconv::RunMessage> warnings;
    std::string listing;
    listing.reserve(cfconv::EstimatedListingBytes(read->summary, read->words));
    cfconv::GenerateListing(cfconv::ConversionMode::Merge, read->summary, table, "bench", "    ", read->words,
                            cfconv::DataRanges(read->check.objects), cfconv::LocalDateTime{}, log, warnings,
                            [&](std::string_view chunk) { listing += chunk; });
    listingBytes = listing.size();
    benchmark::DoNotOptimize(listing.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * textBytes);
  state.counters["listing_MiB"] = static_cast<double>(listingBytes) / (1 << 20);
}
BENCHMARK(BM_ConvertImage)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The listing made in chunks, as a destination file receives it, with the chunks dropped: the
// walk and the formatting alone.
void BM_GenerateListingInChunks(benchmark::State& state) {
  const auto textBytes = static_cast<std::uint32_t>(state.range(0));
  cfconv::SourceFile source(cfconv::bench::MakeBenchImage(textBytes, 101, 100000, static_cast<int>(state.range(1))));
  cfconv::LogView log{[] {}, [](std::string_view) {}};
  cfconv::FunctionTable table;
  auto read = cfconv::ReadImage(source, "    ", table, log);
  std::size_t chunks = 0;
  const cfconv::ListingChunk drop = [&chunks](std::string_view chunk) {
    benchmark::DoNotOptimize(chunk.data());
    ++chunks;
  };
  for (auto _ : state) {
    std::vector<cfconv::RunMessage> warnings;
    cfconv::GenerateListing(cfconv::ConversionMode::Merge, read->summary, table, "bench", "    ", read->words,
                            cfconv::DataRanges(read->check.objects), cfconv::LocalDateTime{}, log, warnings, drop);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * textBytes);
}
// tables: each function holds that many tables of 32 words, listed as they are.
BENCHMARK(BM_GenerateListingInChunks)
    ->ArgNames({"bytes", "tables"})
    ->ArgsProduct({{1 << 20, 16 << 20}, {0, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

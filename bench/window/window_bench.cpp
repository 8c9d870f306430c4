// From a click on "Merge" to the pane painted with every line of the run, for an image whose
// text section is 512 KiB (about 17 500 pane lines). Runs in Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "converter_window.h"
#include "elf_builder.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// 131 072 words in 1 024 functions; every 16th word is a call into program flash, to a target
// within 16 KiB, which a BAL reaches.
std::vector<std::uint8_t> LargeImage() {
  constexpr std::uint32_t kBase = 0x9D000000;
  constexpr std::size_t kWords = 512 * 1024 / 4;
  std::vector<std::uint32_t> words(kWords);
  for (std::size_t i = 0; i < kWords; ++i) {
    words[i] = i % 16 == 5 ? 0x0F400000u + static_cast<std::uint32_t>(i / 4096 * 4096 + i * 37 % 4096)
                           : 0x24020000u + static_cast<std::uint32_t>(i * 2654435761u % 0xFFFF);
  }
  cfconv::testing::ElfBuilder elf;
  elf.Text(kBase, words);
  for (int f = 0; f < 1024; ++f) {
    const std::uint32_t address = kBase + static_cast<std::uint32_t>(f) * (kWords / 1024) * 4;
    elf.Function(f == 0 ? "main" : "routine" + std::to_string(f), address);
  }
  return elf.Build();
}

void BM_MergeClickToPaintedPane(benchmark::State& state) {
  cfconv::testing::TemporaryFolder temporary;
  const fs::path& folder = temporary.path;
  cfconv::testing::WriteFile(folder / "large.elf", LargeImage());

  auto converter = cfconv::CreateConverterWindow(cfconv::FileDialogs{});
  converter->state.sourcePath = (folder / "large.elf").string();
  converter->state.destinationPath = (folder / "large.bas").string();
  converter->state.baseName = "large";
  cfconv::ShowConverterWindow(*converter);
  QCoreApplication::processEvents();

  for (auto _ : state) {
    QTest::mouseClick(converter->mergeButton, Qt::LeftButton);
    QCoreApplication::processEvents();  // the pane scrolls to the last line
    converter->window->repaint();       // and shows it
  }
  state.counters["pane_lines"] = converter->logView->document()->blockCount();
  converter.reset();
}
BENCHMARK(BM_MergeClickToPaintedPane)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run with a sink that drops every line: what the converter core alone costs.
void BM_MergeRunWithoutPane(benchmark::State& state) {
  cfconv::testing::TemporaryFolder temporary;
  const fs::path& folder = temporary.path;
  cfconv::testing::WriteFile(folder / "large.elf", LargeImage());
  cfconv::ConverterState converterState;
  converterState.sourcePath = (folder / "large.elf").string();
  converterState.destinationPath = (folder / "large.bas").string();
  converterState.baseName = "large";
  cfconv::FunctionTable table;
  cfconv::ConversionIo io;
  io.log.clear = [] {};
  io.log.appendLine = [](std::string_view) {};
  io.setClipboard = cfconv::SetClipboardText;
  io.now = cfconv::SystemLocalTime;
  for (auto _ : state) cfconv::RunConversion(cfconv::ConversionMode::Merge, converterState, table, io);
}
BENCHMARK(BM_MergeRunWithoutPane)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

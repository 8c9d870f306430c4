// Runs whole conversions, in both modes, on arbitrary bytes given as the source image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cfconv::ConverterState state;
  state.sourcePath = "fuzz.elf";
  state.baseName = "fuzz";
  std::size_t lines = 0;
  cfconv::ConversionIo io;
  io.log.clear = [] {};
  io.log.appendLine = [&](std::string_view) { ++lines; };
  io.now = [] { return cfconv::LocalDateTime{}; };
  io.files.openSource = [&](const std::string&) -> cfconv::io::IoResult<cfconv::io::OpenSource> {
    cfconv::io::OpenSource source;
    source.bytes = std::vector<std::uint8_t>(data, data + size);
    return source;
  };
  cfconv::FunctionTable table;
  for (auto mode : {cfconv::ConversionMode::Merge, cfconv::ConversionMode::Join}) {
    cfconv::RunOutcome outcome = cfconv::RunConversion(mode, state, table, io);
    // Whatever the input, a delivered listing ends with its closing line.
    if (!outcome.refused && outcome.listing.rfind("End CFunction\r\n") != outcome.listing.size() - 15)
      __builtin_trap();
  }
  return 0;
}

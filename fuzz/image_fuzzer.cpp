// Runs whole conversions, in both modes, on arbitrary bytes given as the source image: held in
// memory, and read range by range as from a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion.h"
#include "program_update.h"

namespace {

// Join names each block after its function: a listing delivered without a warning has only
// block names the interpreter takes, none twice (letter case aside), so that --into takes it.
bool JoinNamesAreBasicNames(const std::string& listing) {
  std::vector<std::string> folded;
  for (std::size_t at = listing.find("\r\nCFunction "); at != std::string::npos;
       at = listing.find("\r\nCFunction ", at + 1)) {
    const std::size_t begin = at + 12, end = listing.find("\r\n", begin);
    const std::string name = listing.substr(begin, end - begin);
    if (!cfconv::IsBasicName(name)) return false;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    folded.push_back(lower);
  }
  std::sort(folded.begin(), folded.end());
  if (std::adjacent_find(folded.begin(), folded.end()) != folded.end()) return false;
  return cfconv::UpdateProgram("", listing, {.join = true}).has_value();
}

}  // namespace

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
  // The same bytes as a file whose ranges are read as the reader names them: the run must come
  // to the same end as with every byte at hand.
  cfconv::ConversionIo ranged = io;
  ranged.files.openSource = [&](const std::string&) -> cfconv::io::IoResult<cfconv::io::OpenSource> {
    cfconv::io::OpenSource source;
    source.bytes = std::vector<std::uint8_t>(data, data + std::min<std::size_t>(size, cfconv::io::kSourceHeadBytes));
    source.length = static_cast<std::int64_t>(size);
    return source;
  };
  ranged.files.readRange = [&](const cfconv::io::OpenSource&, std::uint64_t offset, std::size_t count)
      -> cfconv::io::IoResult<cfconv::io::SourceBytes> {
    if (offset >= size) return cfconv::io::SourceBytes();
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, offset + count));
    return cfconv::io::SourceBytes(std::vector<std::uint8_t>(data + offset, data + end));
  };
  cfconv::FunctionTable table;
  for (auto mode : {cfconv::ConversionMode::Merge, cfconv::ConversionMode::Join}) {
    cfconv::RunOutcome outcome = cfconv::RunConversion(mode, state, table, io);
    // Whatever the input, a delivered listing ends with its closing line.
    if (!outcome.refused && outcome.listing.rfind("End CFunction\r\n") != outcome.listing.size() - 15)
      __builtin_trap();
    if (mode == cfconv::ConversionMode::Join && !outcome.refused && !outcome.warned &&
        !JoinNamesAreBasicNames(outcome.listing))
      __builtin_trap();
    cfconv::RunOutcome fromRanges = cfconv::RunConversion(mode, state, table, ranged);
    if (fromRanges.listing != outcome.listing || fromRanges.messages != outcome.messages ||
        fromRanges.findings.size() != outcome.findings.size())
      __builtin_trap();
  }
  return 0;
}

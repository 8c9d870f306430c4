#include "conversion.h"

#include <ctime>
#include <new>

#include "elf_image.h"
#include "listing.h"
#include "text_encoding.h"

namespace cfconv {

LocalDateTime SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

DestinationNames DeriveDestinationNames(const std::string& chosenPath) {
  if (chosenPath.empty()) return {"", "test"};
  auto slash = chosenPath.find_last_of("/\\");
  std::string filePart = slash == std::string::npos ? chosenPath : chosenPath.substr(slash + 1);
  auto dot = filePart.find('.');
  DestinationNames names;
  names.destinationPath = dot == std::string::npos ? chosenPath + ".bas" : chosenPath;
  names.baseName = filePart.substr(0, dot);
  return names;
}

namespace {

// Whether the listing is plain ASCII: all its texts are, but the base name and the functions' names.
bool ListingIsAscii(const std::string& baseName, const ImageSummary& summary, const FunctionTable& table) {
  if (!IsAscii(baseName)) return false;
  for (std::size_t row = 0; row < summary.functionCount && row < table.rows.size(); ++row)
    if (!IsAscii(table.rows[row].name)) return false;
  return true;
}

RunOutcome RunConversionSteps(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                              const ConversionIo& io) {
  RunOutcome outcome;
  const bool haveDestination = !state.destinationPath.empty();
  OpenDestination destination;
  if (haveDestination) destination = io.files.openDestination(state.destinationPath);
  if (state.sourcePath.empty()) {
    if (haveDestination) io.files.closeDestination(destination);
    return outcome;
  }

  OpenSource source = io.files.openSource(state.sourcePath);
  outcome.ran = true;
  const LogView& log = io.log;
  log.clear();
  log.appendLine("'  processing " + state.sourcePath);
  log.appendLine("'  saving to  " + state.destinationPath);
  log.appendLine(" ");
  log.appendLine(IsMerge(mode) ? "'  Using merge Mode" : "'  Using join Mode");
  log.appendLine(" ");

  auto report = [&](const std::string& line) {
    log.appendLine(line);
    outcome.reports.push_back(line);
  };
  auto finish = [&] {
    io.files.closeSource(source);
    if (haveDestination) io.files.closeDestination(destination);
  };
  // A source that cannot be converted ends the run before anything is delivered, so the
  // destination and the clipboard keep what they held.
  auto refuse = [&](const std::string& line) {
    report(line);
    outcome.refused = true;
    finish();
    return outcome;
  };

  if (!source.error.empty())
    return refuse("'  cannot read the source " + state.sourcePath + ": " + source.error);
  if (auto problem = CheckElfIdentification(source.file))
    return refuse("'  cannot convert " + state.sourcePath + ": " + *problem);

  const std::int64_t sourceLength = Length(source.file);
  ImageSummary summary = ReadImage(source.file, sourceLength, state.indent, table, log);
  if (summary.textSize > 0 &&
      std::uint64_t{summary.textOffset} + summary.textSize > static_cast<std::uint64_t>(sourceLength))
    return refuse("'  cannot convert " + state.sourcePath + ": its .text section (offset " +
                  std::to_string(summary.textOffset) + ", " + std::to_string(summary.textSize) +
                  " bytes) runs past the end of the file");

  // The listing goes into the destination's new content as it is made, chunk by chunk; the old
  // content stays until the commit. The whole text is kept only when the run hands it on.
  std::string writeError;
  if (haveDestination) writeError = io.files.beginWrite(destination);
  bool writing = haveDestination && writeError.empty();
  const bool ascii = ListingIsAscii(state.baseName, summary, table);
  const bool keep = io.keepListing || io.setClipboard;
  if (keep) outcome.listing.reserve(EstimatedListingBytes(summary, source.file));
  const ListingChunk deliver = [&](std::string_view chunk) {
    if (keep) outcome.listing += chunk;
    if (!writing) return;
    // Plain ASCII is the same in the ANSI code page: written without a copy.
    writeError = ascii ? io.files.writeChunk(destination, chunk)
                       : io.files.writeChunk(destination, ToWindows1252(chunk));
    writing = writeError.empty();
  };

  std::vector<std::string> warnings;
  LocalDateTime now = io.now ? io.now() : SystemLocalTime();
  StreamListing(mode, summary, table, state.baseName, state.indent, source.file, now, log, warnings, deliver);
  for (const auto& warning : warnings) report(warning);

  if (haveDestination) {
    if (writing) writeError = io.files.commitWrite(destination);
    if (writeError.empty()) {
      outcome.delivered = true;
    } else {
      destination.write = PendingReplace{};  // the old content stays, and no temporary file
      report("'  cannot write the destination " + state.destinationPath + ": " + writeError);
    }
  }
  finish();

  if (io.setClipboard && !io.setClipboard(outcome.listing))
    report("'  warning: the listing could not be put on the clipboard");
  return outcome;
}

}  // namespace

RunOutcome RunConversion(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                         const ConversionIo& io) {
  try {
    return RunConversionSteps(mode, state, table, io);
  } catch (const std::bad_alloc&) {
    // The run's memory is given back by now, and its files are closed: the old destination
    // and the clipboard are as they were.
    RunOutcome outcome;
    outcome.ran = true;
    outcome.refused = true;
    const std::string line = "'  cannot convert " + state.sourcePath + ": out of memory";
    try {
      outcome.reports.push_back(line);
      io.log.appendLine(line);
    } catch (const std::bad_alloc&) {
    }
    return outcome;
  }
}

}  // namespace cfconv

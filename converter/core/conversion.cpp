#include "conversion.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>

#include "elf_image.h"
#include "hex_word.h"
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

bool IsBasicName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || name.size() > 32 || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !digit(c) && c != '_') return false;
  return true;
}

std::uint64_t ListingLimit(std::int64_t sourceLength) {
  return 64 * static_cast<std::uint64_t>(std::max<std::int64_t>(sourceLength, 0)) + (1u << 20);
}

std::string FindingLine(const CheckFinding& finding) {
  return "'  warning: " + ToHexWord(finding.address) + ": " + finding.instruction + ": " + finding.message;
}

std::string FindingsNotShownLine(std::uint64_t count) {
  return "'  warning: " + std::to_string(count) + " more findings not shown";
}

namespace {

void LogOpeningLines(ConversionMode mode, const ConverterState& state, const LogView& log) {
  log.clear();
  log.appendLine("'  processing " + state.sourcePath);
  log.appendLine("'  saving to  " + state.destinationPath);
  log.appendLine(" ");
  log.appendLine(IsMerge(mode) ? "'  Using merge Mode" : "'  Using join Mode");
  log.appendLine(" ");
}

// Why the base name cannot go into a listing: a control character would break its lines.
std::optional<std::string> BaseNameProblem(const std::string& baseName) {
  auto control = FindControlCharacter(baseName);
  if (!control) return std::nullopt;
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", *control);
  return "the name \"" + ShowName(baseName) + "\" (from --name or the destination's file name) has the control character " +
         code + ": it cannot be written into a listing";
}

std::string NotABasicNameLine(const std::string& baseName) {
  return "'  warning: the CFunction name \"" + baseName +
         "\" is not a BASIC name (a letter, then letters, digits and _, at most 32 characters): the interpreter will not "
         "take the block";
}

// Whether the walk over the text section meets the address: a word of the section.
bool StartsInText(std::uint32_t address, const ImageSummary& summary) {
  const std::uint32_t offset = address - HexValue(summary.textAddress);  // modulo 2^32, as the walk's addresses
  return offset % 4 == 0 && offset / 4 < (std::uint64_t{summary.textSize} + 3) / 4;
}

// Why the listing would hold no block, or nothing when it holds one.
std::optional<std::string> EmptyListingProblem(ConversionMode mode, const ImageRead& read, const FunctionTable& table) {
  const ImageSummary& summary = read.summary;
  if (summary.functionCount == 0)
    return std::string("it has no global function whose name does not begin with \"_\" (a stripped image, or only "
                       "start-up code): the listing would have no CFunction line");
  bool otherThanMain = false, starts = false;
  for (std::size_t row = 0; row < summary.functionCount && !(otherThanMain && starts); ++row) {
    const FunctionRow& function = table.rows[row];
    bool main = function.name == "main";
    otherThanMain = otherThanMain || !main;
    if (!starts && (IsMerge(mode) || !main) && StartsInText(HexValue(function.address), summary)) starts = true;
  }
  if (!IsMerge(mode) && !otherThanMain)
    return std::string("its only function is main, which Join leaves out: the listing would be empty; use Merge");
  if (!starts)
    return "none of its functions" + std::string(IsMerge(mode) ? "" : " but main") + " starts in its .text section (" +
           summary.textAddress + ", " + std::to_string(summary.textSize) +
           " bytes): the listing would have no CFunction line";
  return std::nullopt;
}

// Reads the source once its header has passed; returns the refusal line, or nothing when the
// source's bytes are every byte of an image worth reading.
std::optional<std::string> LoadSource(const ConversionIo& io, const std::string& sourcePath,
                                      io::IoResult<io::OpenSource>& source) {
  if (!source) return "'  cannot read the source " + sourcePath + ": " + source.error().message;
  // The header alone decides whether the rest of the file is worth reading.
  const std::uint64_t fileLength =
      source->length >= 0 ? static_cast<std::uint64_t>(source->length) : source->bytes.size();
  if (auto header = ReadElfHeader(source->bytes, fileLength); !header)
    return "'  cannot convert " + sourcePath + ": " + header.error().message;
  if (!io.files.readSource) return std::nullopt;
  if (auto read = io.files.readSource(*source); !read)
    return "'  cannot read the source " + sourcePath + ": " + read.error().message;
  return std::nullopt;
}

// Whether the listing is plain ASCII: all its texts are, but the base name and the functions' names.
bool ListingIsAscii(const std::string& baseName, const ImageSummary& summary, const FunctionTable& table) {
  if (!IsAscii(baseName)) return false;
  for (std::size_t row = 0; row < summary.functionCount && row < table.rows.size(); ++row)
    if (!IsAscii(table.rows[row].name)) return false;
  return true;
}

RunOutcome RunConversionSteps(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                              const ConversionIo& io, const RunOptions& options) {
  RunOutcome outcome;
  const bool haveDestination = options.deliver && !state.destinationPath.empty();
  // A destination that cannot be written is reported when the listing is ready for it.
  io::IoResult<io::OpenDestination> destination = io::OpenDestination{};
  if (haveDestination) destination = io.files.openDestination(state.destinationPath);
  auto closeDestination = [&] {
    if (haveDestination && destination) io.files.closeDestination(*destination);
  };
  if (state.sourcePath.empty()) {
    closeDestination();
    return outcome;
  }

  io::IoResult<io::OpenSource> source = io.files.openSource(state.sourcePath);
  SourceFile file;  // the source's bytes once they are read
  outcome.ran = true;
  const LogView& log = io.log;
  LogOpeningLines(mode, state, log);

  auto report = [&](const std::string& line) {
    log.appendLine(line);
    outcome.reports.push_back(line);
  };
  auto warn = [&](const std::string& line) {
    report(line);
    outcome.warned = true;
  };
  auto finish = [&] {
    if (source) io.files.closeSource(*source);
    closeDestination();
  };
  // A source that cannot be converted ends the run before anything is delivered, so the
  // destination and the clipboard keep what they held. A source made shorter while it was read
  // read partly as zeros: that, not what the zeros looked like, is the reason given.
  auto changedLine = [&] {
    return "'  cannot read the source " + state.sourcePath +
           ": it changed while it was read (made shorter by another program)";
  };
  auto refuse = [&](const std::string& line) {
    report(file.bytes.changed() ? changedLine() : line);
    outcome.refused = true;
    outcome.listing.clear();
    finish();
    return outcome;
  };
  const std::string cannotConvert = "'  cannot convert " + state.sourcePath + ": ";

  if (auto problem = BaseNameProblem(state.baseName)) return refuse(cannotConvert + *problem);
  if (auto problem = LoadSource(io, state.sourcePath, source)) return refuse(*problem);
  file.bytes = std::move(source->bytes);

  const std::int64_t sourceLength = Length(file);
  auto read = ReadImage(file, sourceLength, state.indent, table, log);
  if (!read) return refuse(cannotConvert + read.error().message);
  if (auto problem = EmptyListingProblem(mode, *read, table)) return refuse(cannotConvert + *problem);

  // The listing goes into the destination's new content as it is made, chunk by chunk; the old
  // content stays until the commit. The whole text is kept only when the run hands it on.
  io::IoResult<> written;
  if (haveDestination && destination) written = io.files.beginWrite(*destination);
  if (haveDestination && !destination) written = Unexpected(destination.error());
  bool writing = haveDestination && written;
  const bool ascii = ListingIsAscii(state.baseName, read->summary, table);
  const bool keep = io.keepListing || io.setClipboard;
  if (keep) outcome.listing.reserve(EstimatedListingBytes(read->summary, read->words));
  const ListingChunk deliver = [&](std::string_view chunk) {
    if (keep) outcome.listing += chunk;
    if (!writing) return;
    // Plain ASCII is the same in the ANSI code page: written without a copy.
    written = ascii ? io.files.writeChunk(*destination, chunk)
                    : io.files.writeChunk(*destination, ToWindows1252(chunk));
    writing = written.has_value();
  };

  // The check only reads the image's bytes, as the listing does: on a large text it runs beside
  // the listing (on threads of its own when they can be had, taking the ranges they reach
  // first; Finish does the rest), and its findings follow the listing's lines. Its threads are
  // joined before the source is closed, also when the listing throws. On a small text the
  // threads would cost more than they hide.
  read->check.merge = IsMerge(mode);
  CheckRun checking(read->check, kShownFindings, DefaultCheckSplit(),
                    read->check.text.size() >= kCheckBesideListingBytes);

  std::vector<std::string> warnings;
  LocalDateTime now = io.now ? io.now() : SystemLocalTime();
  const std::uint64_t length =
      GenerateListing(mode, read->summary, table, state.baseName, state.indent, read->words, now, log, warnings, deliver);
  if (length > ListingLimit(sourceLength)) {
    checking.Cancel();
    return refuse(cannotConvert + "its listing would grow past " + std::to_string(ListingLimit(sourceLength)) +
                  " bytes (64 times the image's size, plus 1 MiB); nothing was delivered");
  }
  // Then the listing and the check are done with the source's bytes. An exception of the
  // check's (std::bad_alloc) reaches the run's catch.
  CheckReport check = checking.Finish();
  if (file.bytes.changed()) return refuse(changedLine());
  // A file rewritten in place while it was read, ending as long as it began, had no page cut off.
  if (source && io.files.confirmSource) {
    if (auto same = io.files.confirmSource(*source); !same)
      return refuse("'  cannot read the source " + state.sourcePath + ": " + same.error().message);
  }
  for (const auto& warning : warnings) warn(warning);
  if (IsMerge(mode) && !IsBasicName(state.baseName)) warn(NotABasicNameLine(state.baseName));

  outcome.findings = std::move(check.findings);
  outcome.findingsNotShown = check.notShown;
  for (const auto& finding : outcome.findings) log.appendLine(FindingLine(finding));
  if (outcome.findingsNotShown != 0) log.appendLine(FindingsNotShownLine(outcome.findingsNotShown));
  outcome.warned = outcome.warned || !outcome.findings.empty();

  if (!options.deliver || (options.fatalWarnings && outcome.warned)) {
    if (options.deliver) report("'  warnings are fatal in this run: nothing was delivered");
    finish();
    return outcome;
  }
  if (haveDestination) {
    if (writing) written = io.files.commitWrite(*destination);
    if (written) {
      outcome.delivered = true;
    } else {
      if (destination) destination->write = io::PendingReplace{};  // the old content stays, and no temporary file
      report("'  cannot write the destination " + state.destinationPath + ": " + written.error().message);
    }
  }
  finish();

  if (io.setClipboard && !io.setClipboard(outcome.listing))
    warn("'  warning: the listing could not be put on the clipboard");
  return outcome;
}

}  // namespace

RunOutcome RunConversion(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                         const ConversionIo& io, const RunOptions& options) {
  try {
    return RunConversionSteps(mode, state, table, io, options);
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

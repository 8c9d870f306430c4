#include "conversion.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

#include "elf_image.h"
#include "hex_word.h"
#include "listing.h"
#include "speed/address_order.h"
#include "speed/worker_thread.h"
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

const std::string& FindingLine(const CheckFinding& finding, std::string& line,
                               const std::optional<SourcePlace>& source) {
  return PaneLine(FindingMessage(finding, source), line);
}

const std::optional<SourcePlace>& FindingSource(const RunOutcome& outcome, std::size_t finding) {
  static const std::optional<SourcePlace> kNone;
  return finding < outcome.findingSources.size() ? outcome.findingSources[finding] : kNone;
}

std::string FindingsNotShownLine(std::uint64_t count) {
  return "'  warning: " + std::to_string(count) + " more findings not shown";
}

namespace {

void LogOpeningLines(ConversionMode mode, const ConverterState& state, const LogView& log) {
  log.clear();
  log.appendLine("'  processing " + EscapeControls(state.sourcePath));
  log.appendLine("'  saving to  " + EscapeControls(state.destinationPath));
  log.appendLine(" ");
  log.appendLine(IsMerge(mode) ? "'  Using merge Mode" : "'  Using join Mode");
  log.appendLine(" ");
}

// A step of the run that makes nothing: done, or why the source cannot be converted.
using Checked = Expected<void, ImageError>;

auto Refusal(std::string message) { return Unexpected(ImageError{0, 0, std::move(message)}); }

// The run's refusal for an error of its steps.
RunMessage RefusalOf(const std::string& sourcePath, const ImageError& error) {
  return Refusal(error.unreadable ? Stopped::SourceRead : Stopped::Conversion, sourcePath, error.message);
}

// The base name goes into the listing: a control character would break its lines.
Checked CheckBaseName(const std::string& baseName) {
  auto control = FindControlCharacter(baseName);
  if (!control) return {};
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", *control);
  return Refusal("the name \"" + ShowName(baseName) +
                 "\" (from --name or the destination's file name) has the control character " + code +
                 ": it cannot be written into a listing");
}

RunMessage NotABasicName(const std::string& baseName) {
  return Warning("the CFunction name \"" + baseName +
                 "\" is not a BASIC name (a letter, then letters, digits and _, at most 32 characters): the "
                 "interpreter will not take the block");
}

// Whether the walk over the text section meets the address: a word of the section.
bool StartsInText(std::uint32_t address, const ImageSummary& summary) {
  const std::uint32_t offset = address - HexValue(summary.textAddress);  // modulo 2^32, as the walk's addresses
  return offset % 4 == 0 && offset / 4 < (std::uint64_t{summary.textSize} + 3) / 4;
}

// "a, b and c", each name escaped, at most ten of them.
std::string NameList(const std::vector<std::string_view>& names) {
  constexpr std::size_t kShown = 10;
  std::string out;
  const std::size_t shown = std::min(names.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    out += i == 0 ? "" : i + 1 == shown && names.size() <= kShown ? " and " : ", ";
    out += EscapeControls(names[i]);
  }
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

// Join names each block after its function: the functions whose names the interpreter cannot
// take as a block's (no BASIC name), or takes as one (BASIC ignores the letters' case), each a
// warning line that names them.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A hash of a name with its letters' case folded (FNV-1a): names BASIC takes as one hash alike.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 16777619u;
  return hash;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::vector<RunMessage> JoinNameWarnings(const ImageSummary& summary, const FunctionTable& table) {
  std::vector<std::string_view> notBasic;
  // The functions by the hash of their folded names, in a radix sort: names that BASIC takes as
  // one stand next to each other, with no string made for any (an image can have 100 000).
  std::vector<std::uint64_t> keys;
  const std::size_t rows = std::min(summary.functionCount, table.rows.size());
  keys.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const FunctionRow& function = table.rows[row];
    if (function.name == "main" || !StartsInText(HexValue(function.address), summary)) continue;
    if (!IsBasicName(function.name)) notBasic.push_back(function.name);
    keys.push_back(AddressKey(FoldedHash(function.name), static_cast<std::uint32_t>(row)));
  }
  SortAddressKeys(keys);
  // Each group of two or more, with the row it first appears at, in the order of those rows.
  std::vector<std::pair<std::size_t, std::vector<std::string_view>>> groups;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i + 1;
    while (end < keys.size() && keys[end] >> 32 == keys[i] >> 32) ++end;
    if (end - i < 2) {  // a name of its own: the common case
      i = end;
      continue;
    }
    // One hash: almost always one name folded; names that only share the hash are told apart.
    std::vector<std::size_t> run;
    for (std::size_t k = i; k < end; ++k) run.push_back(static_cast<std::uint32_t>(keys[k]));
    while (!run.empty()) {
      std::vector<std::string_view> group;
      std::vector<std::size_t> rest;
      const std::string_view first = table.rows[run.front()].name;
      for (std::size_t row : run) {
        if (SameFolded(table.rows[row].name, first)) group.push_back(table.rows[row].name);
        else rest.push_back(row);
      }
      if (group.size() >= 2) groups.emplace_back(run.front(), std::move(group));
      run = std::move(rest);
    }
    i = end;
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RunMessage> lines;
  if (!notBasic.empty())
    lines.push_back(Warning("Join names each block after its function, and " + NameList(notBasic) +
                    (notBasic.size() == 1 ? " is no BASIC name" : " are no BASIC names") +
                    " (a letter, then letters, digits and _, at most 32 characters): the interpreter will not take " +
                    (notBasic.size() == 1 ? "that block" : "those blocks") + "; rename the functions, or use Merge"));
  for (auto& [firstRow, group] : groups) {
    const std::size_t blocks = group.size();
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    if (group.size() == 1) {
      lines.push_back(Warning(std::to_string(blocks) + " functions named " + NameList(group) +
                              " give Join blocks of one name: the interpreter takes only one of them; use Merge"));
      continue;
    }
    lines.push_back(Warning("the functions " + NameList(group) +
                            " give Join blocks whose names BASIC takes as one (it ignores the letters' case): rename "
                            "all but one of them, or use Merge"));
  }
  return lines;
}

// The listing holds a block: some function starts in the text (and in Join, one but main).
Checked CheckListingHasABlock(ConversionMode mode, const ImageRead& read, const FunctionTable& table) {
  const ImageSummary& summary = read.summary;
  if (summary.functionCount == 0)
    return Refusal("it has no global function whose name does not begin with \"_\" (a stripped image, or only "
                   "start-up code): the listing would have no CFunction line");
  bool otherThanMain = false, starts = false;
  for (std::size_t row = 0; row < summary.functionCount && !(otherThanMain && starts); ++row) {
    const FunctionRow& function = table.rows[row];
    bool main = function.name == "main";
    otherThanMain = otherThanMain || !main;
    if (!starts && (IsMerge(mode) || !main) && StartsInText(HexValue(function.address), summary)) starts = true;
  }
  if (!IsMerge(mode) && !otherThanMain)
    return Refusal("its only function is main, which Join leaves out: the listing would be empty; use Merge");
  if (!starts)
    return Refusal("none of its functions" + std::string(IsMerge(mode) ? "" : " but main") +
                   " starts in its .text section (" + summary.textAddress + ", " + std::to_string(summary.textSize) +
                   " bytes): the listing would have no CFunction line");
  return {};
}

// The source as the reader reads it. Bytes held in memory (standard input, a test's) are the
// whole image; a file's ranges are read as the reader names them, the header (held already)
// first, which alone decides whether anything more of the file is worth reading.
Expected<SourceFile, ImageError> ReadableSource(const ConversionIo& io, io::IoResult<io::OpenSource>& source) {
  if (!source) return Unexpected(ImageError{0, 0, source.error().message, true});
  if (source->length < 0 || !io.files.readRange) return SourceFile(std::move(source->bytes));
  const io::OpenSource& open = *source;
  return SourceFile(static_cast<std::uint64_t>(source->length), std::move(source->bytes),
                    [&files = io.files, &open](std::uint64_t offset, std::size_t size) {
                      return files.readRange(open, offset, size);
                    });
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
  SourceFile file;  // the ranges of the source the reader asked for
  outcome.ran = true;
  const LogView& log = io.log;
  LogOpeningLines(mode, state, log);

  auto report = [&](RunMessage message) {
    log.appendLine(PaneLine(message));
    outcome.messages.push_back(std::move(message));
  };
  auto warn = [&](RunMessage message) {
    report(std::move(message));
    outcome.warned = true;
  };
  auto finish = [&] {
    if (source) io.files.closeSource(*source);
    closeDestination();
  };
  // A source that cannot be converted ends the run before anything is delivered, so the
  // destination and the clipboard keep what they held. A source made shorter while it was read
  // read partly as zeros: that, not what the zeros looked like, is the reason given.
  auto changed = [&] {
    return Refusal(Stopped::SourceRead, state.sourcePath,
                   "it changed while it was read (made shorter by another program)");
  };
  auto refuse = [&](const ImageError& error) {
    report(file.changed() ? changed() : RefusalOf(state.sourcePath, error));
    outcome.refused = true;
    outcome.listing.clear();
    finish();
    return outcome;
  };

  if (auto name = CheckBaseName(state.baseName); !name) return refuse(name.error());
  auto readable = ReadableSource(io, source);
  if (!readable) return refuse(readable.error());
  file = std::move(*readable);

  const std::int64_t sourceLength = Length(file);
  // The check's thread is started while the symbols are read, when the text is long enough to
  // need one: its start then costs the run nothing.
  std::unique_ptr<WorkerThread> checkThread;
  auto startCheckThread = [&](std::uint32_t textSize) {
    if (textSize >= kCheckBesideListingBytes && ProcessorsToRunOn() >= 2)
      checkThread = WorkerThread::StartWaiting({CurrentProcessor()});
  };
  auto read = ReadImage(file, state.indent, table, log, startCheckThread);
  if (!read) return refuse(read.error());
  if (auto block = CheckListingHasABlock(mode, *read, table); !block) return refuse(block.error());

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
  // the listing (on a thread of its own when one can be had, taking the ranges it reaches
  // first; Finish does the rest), and its findings follow the listing's lines. Its thread is
  // joined before the source is closed, also when the listing throws. On a small text the
  // thread would cost more than it hides.
  read->check.merge = IsMerge(mode);
  if (read->check.text.size() < kCheckBesideListingBytes) checkThread.reset();
  CheckRun checking(read->check, kShownFindings, DefaultCheckSplit(), std::move(checkThread));

  std::vector<RunMessage> warnings;
  LocalDateTime now = io.now ? io.now() : SystemLocalTime();
  const std::uint64_t length =
      GenerateListing(mode, read->summary, table, state.baseName, state.indent, read->words,
                      DataRanges(read->check.objects), now, log, warnings, deliver);
  if (length > ListingLimit(sourceLength)) {
    checking.Cancel();
    return refuse(ImageError{0, length, "its listing would grow past " + std::to_string(ListingLimit(sourceLength)) +
                                            " bytes (64 times the image's size, plus 1 MiB); nothing was delivered"});
  }
  // Then the listing and the check are done with the source's bytes. An exception of the
  // check's (std::bad_alloc) reaches the run's catch.
  CheckReport check = checking.Finish();
  if (file.changed()) return refuse({});
  // A file rewritten in place while it was read, ending as long as it began, had no page cut off.
  if (source && io.files.confirmSource) {
    if (auto same = io.files.confirmSource(*source); !same)
      return refuse(ImageError{0, 0, same.error().message, true});
  }
  for (auto& warning : warnings) warn(std::move(warning));
  if (IsMerge(mode) && !IsBasicName(state.baseName)) warn(NotABasicName(state.baseName));
  if (!IsMerge(mode))
    for (RunMessage& message : JoinNameWarnings(read->summary, table)) warn(std::move(message));

  outcome.findings = std::move(check.findings);
  outcome.findingsNotShown = check.notShown;
  // An image with line records: each finding names its C line too (the switch that made a jump
  // table, the division that traps).
  if (read->lineRecords && io.sourcePlaces && !outcome.findings.empty()) {
    std::vector<std::uint32_t> addresses;
    addresses.reserve(outcome.findings.size());
    for (const CheckFinding& finding : outcome.findings) addresses.push_back(finding.address);
    outcome.findingSources = io.sourcePlaces(state.sourcePath, addresses);
    outcome.findingSources.resize(outcome.findings.size());
  }
  // One line's buffer for them all: a run can have a thousand.
  std::string findingLine;
  if (log.wanted) {
    for (std::size_t i = 0; i < outcome.findings.size(); ++i)
      log.appendLine(FindingLine(outcome.findings[i], findingLine, FindingSource(outcome, i)));
  }
  if (outcome.findingsNotShown != 0) log.appendLine(FindingsNotShownLine(outcome.findingsNotShown));
  outcome.warned = outcome.warned || !outcome.findings.empty();

  if (!options.deliver || (options.fatalWarnings && outcome.warned)) {
    if (options.deliver) report(Refusal(Stopped::None, state.sourcePath, "warnings are fatal in this run: nothing was delivered"));
    finish();
    return outcome;
  }
  if (haveDestination) {
    if (writing) written = io.files.commitWrite(*destination);
    if (written) {
      outcome.delivered = true;
    } else {
      if (destination) destination->write = io::PendingReplace{};  // the old content stays, and no temporary file
      report(Refusal(Stopped::DestinationWrite, state.destinationPath, written.error().message));
    }
  }
  finish();

  if (io.setClipboard && !io.setClipboard(outcome.listing))
    warn(Warning("the listing could not be put on the clipboard"));
  return outcome;
}

}  // namespace

RunOutcome RunConversion(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                         const ConversionIo& io, const RunOptions& options) {
  try {
    return RunConversionSteps(mode, state, table, io, options);
  } catch (const std::bad_alloc&) {
    // Whatever thread ran out, the check's thread has handed it on and ended by now, the
    // run's memory is given back and its files are closed: the old destination and the
    // clipboard are as they were.
    RunOutcome outcome;
    outcome.ran = true;
    outcome.refused = true;
    try {
      outcome.messages.push_back(Refusal(Stopped::Conversion, state.sourcePath, "out of memory"));
      io.log.appendLine(PaneLine(outcome.messages.back()));
    } catch (const std::bad_alloc&) {  // the front end says it in its own words
    }
    return outcome;
  }
}

}  // namespace cfconv

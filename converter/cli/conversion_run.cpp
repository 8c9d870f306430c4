#include "conversion_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "diagnostics.h"
#include "elf_image.h"
#include "source_lines.h"
#include "text_encoding.h"

namespace cfconv::cli {

namespace {

// Reads from standard input until bytes holds count bytes or the stream ends.
io::IoResult<> ReadStandardInputUpTo(std::vector<std::uint8_t>& bytes, std::size_t count) {
  char buffer[1 << 16];
  while (bytes.size() < count) {
    ssize_t n = read(STDIN_FILENO, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(io::SystemError(errno));
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return {};
}

// The image from standard input. Its header comes first: a stream that it shows to be no image
// (an endless one of zeros, say) is read no further, and the run refuses it from those bytes.
// The rest is read whole, as a pipe has no length to read ranges of.
io::IoResult<io::OpenSource> ReadStandardInput() {
  constexpr std::size_t kLimit = std::size_t{1} << 31;  // beyond what an ELF32 image can address
  std::vector<std::uint8_t> bytes;
  if (auto head = ReadStandardInputUpTo(bytes, kElfHeaderSize); !head) return Unexpected(head.error());
  // A stream that ended within the header is whole; otherwise its length is not known yet.
  const bool ended = bytes.size() < kElfHeaderSize;
  const bool image = ReadElfHeader(bytes, ended ? bytes.size() : kLimit).has_value();
  if (image && !ended) {
    if (auto rest = ReadStandardInputUpTo(bytes, kLimit); !rest) return Unexpected(rest.error());
    if (bytes.size() >= kLimit)
      return Unexpected(io::IoError{"it is 2 GiB or larger, beyond what an ELF32 image can address"});
  }
  io::OpenSource source;
  source.bytes = std::move(bytes);
  return source;
}

bool WriteStandardOutput(const std::string& source, const Listing& listing) {
  std::string bytes = ToWindows1252(listing);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
  PrintDiagnostic(source, 0, "error", "cannot write the listing to standard output");
  return false;
}

}  // namespace

ConversionIo CliConversionIo(const CommandLine& line, bool keepListing) {
  ConversionIo io;
  io.files = io::SystemFileAccess({.sync = line.sync, .exchange = true});
  io.keepListing = keepListing;
  io.sourcePlaces = FindSourcePlaces;
  io.log.clear = [] {};
  // Progress lines can run to millions for a large image: buffer them.
  static char logBuffer[1 << 16];
  std::setvbuf(stderr, logBuffer, _IOFBF, sizeof logBuffer);
  const bool log = line.log;
  io.log.wanted = log;
  io.log.appendLine = [log](std::string_view text) {
    if (!log) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  };
  const std::optional<LocalDateTime> fixedTime = line.fixedTime;
  io.now = [fixedTime] { return fixedTime ? *fixedTime : SystemLocalTime(); };
  if (line.source == kStandardStream) {
    auto openFile = io.files.openSource;
    io.files.openSource = [openFile](const std::string& path) -> io::IoResult<io::OpenSource> {
      return path == kStandardStream ? ReadStandardInput() : openFile(path);
    };
  }
  return io;
}

std::string BaseName(const CommandLine& line, const std::string& derived) { return line.name.value_or(derived); }

int RunToDestination(const CommandLine& line) {
  const bool toStandardOutput = line.destination.empty() || line.destination == kStandardStream;
  ConverterState state;
  state.sourcePath = line.source;
  auto names = DeriveDestinationNames(toStandardOutput ? "" : line.destination);
  state.destinationPath = names.destinationPath;
  state.baseName = BaseName(line, names.baseName);

  // A listing written to a file streams into it; only standard output needs the whole text.
  const ConversionIo io = CliConversionIo(line, toStandardOutput);
  FunctionTable table;
  RunOutcome outcome = RunConversion(line.mode, state, table, io, {!line.check, line.fatalWarnings});
  if (!line.log) PrintOutcome(line.source, state.destinationPath, outcome);
  if (outcome.refused) return 1;
  if (line.check || (line.fatalWarnings && outcome.warned)) return outcome.warned ? 1 : 0;
  if (toStandardOutput) return WriteStandardOutput(line.source, outcome.listing) ? 0 : 1;
  return outcome.delivered ? 0 : 1;
}

}  // namespace cfconv::cli

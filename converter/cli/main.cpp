// cfconv-cli: the conversion of the window's "Merge" and "Join" commands, for scripts and builds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "conversion.h"
#include "hex_word.h"
#include "text_encoding.h"

namespace {

constexpr const char* kUsage =
    "Usage: cfconv-cli (--merge | --join) [--log] [--sync] [--name NAME] [--fatal-warnings] SOURCE [DESTINATION]\n"
    "       cfconv-cli (--merge | --join) --check SOURCE\n";

constexpr const char* kHelp =
    " Convert the first .text section of a linked PIC32 ELF image into CFunction source text, and\n"
    " report each instruction that cannot work once the block runs at another address.\n"
    " The options are:\n"
    "  --merge            one CFunction block with every function, entered at main\n"
    "  --join             one CFunction block per function, main left out\n"
    "  --log              print the progress lines on standard error\n"
    "  --name NAME        the CFunction name and the file name in the first line: a BASIC name\n"
    "                     (a letter, then letters, digits and _, at most 32 characters)\n"
    "  --check            read and check SOURCE only: print the findings, write nothing; exit\n"
    "                     status 0 when clean, 1 when anything was found or SOURCE was refused\n"
    "  --fatal-warnings   any warning makes the run fail: exit status 1, nothing written\n"
    "  --sync             make DESTINATION durable (synced to disk) before it replaces the old file\n"
    "  -h --help          display this information\n"
    "  -V --version       display this program's version number\n"
    " SOURCE - reads the image from standard input. Without DESTINATION, or with -, the listing\n"
    " goes to standard output. DESTINATION gets \".bas\" appended when its file name has no \".\";\n"
    " the name is that file name up to its first \".\". Findings go to standard error as\n"
    " \"cfconv-cli: SOURCE: ADDRESS: warning: ...\". The listing is written in Windows-1252 with\n"
    " CRLF line ends. When SOURCE_DATE_EPOCH is set, its first line carries that time in UTC\n"
    " instead of the local time. Exit status: 0 done, 1 refused or not written, 2 usage error.\n";

constexpr const char* kStandardStream = "-";

struct Options {
  cfconv::ConversionMode mode = cfconv::ConversionMode::Merge;
  bool log = false;
  bool check = false;
  bool fatalWarnings = false;
  bool sync = false;
  std::optional<std::string> name;
  std::string source;
  std::string destination;  // "" or "-": standard output
  std::optional<cfconv::LocalDateTime> fixedTime;
};

// What the command line asks for: a run, or an exit status with its text already printed.
struct Parsed {
  std::optional<Options> options;
  int status = 0;
};

Parsed UsageError(const std::string& problem) {
  std::fprintf(stderr, "cfconv-cli: %s\n%s", problem.c_str(), kUsage);
  return Parsed{std::nullopt, 2};
}

// The clock of the run: SOURCE_DATE_EPOCH in UTC when it is set, so builds are reproducible.
std::optional<cfconv::LocalDateTime> ReproducibleTime(bool& invalid) {
  invalid = false;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(epoch, &end, 10);
  if (*epoch == '\0' || *end != '\0' || errno != 0 || seconds < 0) {
    invalid = true;
    return std::nullopt;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) {
    invalid = true;
    return std::nullopt;
  }
  return cfconv::LocalDateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                               utc.tm_hour,        utc.tm_min,     utc.tm_sec};
}

Parsed ParseOptions(int argc, char** argv) {
  Options options;
  std::optional<cfconv::ConversionMode> mode;
  std::vector<std::string> paths;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == kStandardStream) {
      paths.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--merge" || arg == "--join") {
      auto chosen = arg == "--merge" ? cfconv::ConversionMode::Merge : cfconv::ConversionMode::Join;
      if (mode && *mode != chosen) return UsageError("--merge and --join exclude each other");
      mode = chosen;
    } else if (arg == "--log") {
      options.log = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--fatal-warnings") {
      options.fatalWarnings = true;
    } else if (arg == "--sync") {
      options.sync = true;
    } else if (arg == "--name" || arg.rfind("--name=", 0) == 0) {
      if (arg == "--name") {
        if (++i == argc) return UsageError("--name needs a NAME");
        options.name = argv[i];
      } else {
        options.name = arg.substr(7);
      }
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return Parsed{std::nullopt, 0};
    } else if (arg == "-V" || arg == "--version") {
      std::fputs("cfconv-cli " CFCONV_VERSION "\n", stdout);
      return Parsed{std::nullopt, 0};
    } else {
      return UsageError("unrecognized option '" + cfconv::ShowName(arg) + "'");
    }
  }
  if (!mode) return UsageError("one of --merge or --join is required");
  options.mode = *mode;
  if (options.name && !cfconv::IsBasicName(*options.name))
    return UsageError("--name takes a BASIC name (a letter, then letters, digits and _, at most 32 characters), "
                      "not '" + cfconv::ShowName(*options.name) + "'");
  if (paths.empty()) return UsageError("no SOURCE given");
  if (paths.size() > 2) return UsageError("too many files given");
  if (paths[0].empty()) return UsageError("SOURCE is an empty path");
  if (options.check && paths.size() == 2) return UsageError("--check writes nothing and takes no DESTINATION");
  options.source = paths[0];
  if (paths.size() == 2) options.destination = paths[1];

  bool invalidEpoch = false;
  options.fixedTime = ReproducibleTime(invalidEpoch);
  if (invalidEpoch) return UsageError("SOURCE_DATE_EPOCH is not a number of seconds since 1970");
  return Parsed{options, 0};
}

// The image from standard input, read whole: a pipe has no length to check the header against.
cfconv::io::IoResult<cfconv::io::OpenSource> ReadStandardInput() {
  constexpr std::size_t kLimit = std::size_t{1} << 31;  // beyond what an ELF32 image can address
  std::vector<std::uint8_t> bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cfconv::Unexpected(cfconv::io::SystemError(errno));
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) >= kLimit)
      return cfconv::Unexpected(cfconv::io::IoError{"it is 2 GiB or larger, beyond what an ELF32 image can address"});
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  cfconv::io::OpenSource source;
  source.bytes = std::move(bytes);
  return source;
}

bool WriteStandardOutput(const cfconv::Listing& listing) {
  std::string bytes = cfconv::ToWindows1252(listing);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
  std::fputs("cfconv-cli: cannot write the listing to standard output\n", stderr);
  return false;
}

// Each finding once, in the form compilers and linkers use, so that editors and CI can read it.
void PrintFindings(const std::string& source, const cfconv::RunOutcome& outcome) {
  for (const auto& finding : outcome.findings)
    std::fprintf(stderr, "cfconv-cli: %s: %s: warning: %s: %s\n", source.c_str(),
                 cfconv::ToHexWord(finding.address).c_str(), finding.instruction.c_str(), finding.message.c_str());
  if (outcome.findingsNotShown != 0)
    std::fprintf(stderr, "cfconv-cli: %s: warning: %llu more findings not shown\n", source.c_str(),
                 static_cast<unsigned long long>(outcome.findingsNotShown));
}

int RunCli(const Options& options) {
  const bool toStandardOutput = options.destination.empty() || options.destination == kStandardStream;
  cfconv::ConverterState state;
  state.sourcePath = options.source;
  auto names = cfconv::DeriveDestinationNames(toStandardOutput ? "" : options.destination);
  state.destinationPath = names.destinationPath;
  state.baseName = options.name.value_or(names.baseName);

  cfconv::ConversionIo io;
  io.files = cfconv::io::SystemFileAccess({.sync = options.sync});
  // A listing written to a file streams into it; only standard output needs the whole text.
  io.keepListing = toStandardOutput;
  io.log.clear = [] {};
  // Progress lines can run to millions for a large image: buffer them.
  static char logBuffer[1 << 16];
  std::setvbuf(stderr, logBuffer, _IOFBF, sizeof logBuffer);
  io.log.appendLine = [&](std::string_view line) {
    if (!options.log) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  };
  io.now = [&] { return options.fixedTime ? *options.fixedTime : cfconv::SystemLocalTime(); };
  if (options.source == kStandardStream) {
    auto openFile = io.files.openSource;
    io.files.openSource = [openFile](const std::string& path) -> cfconv::io::IoResult<cfconv::io::OpenSource> {
      return path == kStandardStream ? ReadStandardInput() : openFile(path);
    };
  }

  cfconv::FunctionTable table;
  cfconv::RunOptions run{!options.check, options.fatalWarnings};
  cfconv::RunOutcome outcome = cfconv::RunConversion(options.mode, state, table, io, run);
  if (!options.log) {
    for (const auto& line : outcome.reports) std::fprintf(stderr, "%s\n", line.c_str());
    PrintFindings(options.source, outcome);
  }
  if (outcome.refused) return 1;
  if (options.check || (options.fatalWarnings && outcome.warned)) return outcome.warned ? 1 : 0;
  if (toStandardOutput) return WriteStandardOutput(outcome.listing) ? 0 : 1;
  return outcome.delivered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    Parsed parsed = ParseOptions(argc, argv);
    status = parsed.options ? RunCli(*parsed.options) : parsed.status;
  } catch (const std::bad_alloc&) {
    // What the run had taken is given back by now: a line fits.
    std::fputs("cfconv-cli: out of memory\n", stderr);
  }
  std::fflush(stderr);  // stderr may be buffered for the progress lines
  return status;
}

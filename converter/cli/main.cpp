// cfconv-cli: the conversion of the window's "Merge" and "Join" commands, for scripts and builds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "conversion.h"
#include "text_encoding.h"

namespace {

constexpr const char* kUsage =
    "Usage: cfconv-cli (--merge | --join) [--log] [--sync] [--name NAME] SOURCE [DESTINATION]\n";

constexpr const char* kHelp =
    " Convert the first .text section of a linked PIC32 ELF image into CFunction source text.\n"
    " The options are:\n"
    "  --merge        one CFunction block with every function, entered at main\n"
    "  --join         one CFunction block per function, main left out\n"
    "  --log          print the progress lines on standard error\n"
    "  --name NAME    the CFunction name and the file name in the first line\n"
    "  --sync         make DESTINATION durable (synced to disk) before it replaces the old file\n"
    "  -h --help      display this information\n"
    "  -V --version   display this program's version number\n"
    " Without DESTINATION the listing goes to standard output. DESTINATION gets \".bas\"\n"
    " appended when its file name has no \".\"; the name is that file name up to its first \".\".\n"
    " The listing is written in Windows-1252 with CRLF line ends. When SOURCE_DATE_EPOCH is\n"
    " set, its first line carries that time in UTC instead of the local time.\n";

struct Options {
  std::optional<cfconv::ConversionMode> mode;
  bool log = false;
  bool sync = false;
  std::optional<std::string> name;
  std::vector<std::string> paths;
};

int UsageError(const std::string& problem) {
  std::cerr << "cfconv-cli: " << problem << "\n" << kUsage;
  return 2;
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

int RunCli(int argc, char** argv) {
  Options options;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--merge" || arg == "--join") {
      auto mode = arg == "--merge" ? cfconv::ConversionMode::Merge : cfconv::ConversionMode::Join;
      if (options.mode && *options.mode != mode) return UsageError("--merge and --join exclude each other");
      options.mode = mode;
    } else if (arg == "--log") {
      options.log = true;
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
      std::cout << kUsage << kHelp;
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::cout << "cfconv-cli " CFCONV_VERSION "\n";
      return 0;
    } else {
      return UsageError("unrecognized option '" + arg + "'");
    }
  }
  if (!options.mode) return UsageError("one of --merge or --join is required");
  if (options.paths.empty()) return UsageError("no SOURCE given");
  if (options.paths.size() > 2) return UsageError("too many files given");
  if (options.paths[0].empty()) return UsageError("SOURCE is an empty path");

  bool invalidEpoch = false;
  auto fixedTime = ReproducibleTime(invalidEpoch);
  if (invalidEpoch) return UsageError("SOURCE_DATE_EPOCH is not a number of seconds since 1970");

  cfconv::ConverterState state;
  state.sourcePath = options.paths[0];
  auto names = cfconv::DeriveDestinationNames(options.paths.size() == 2 ? options.paths[1] : "");
  state.destinationPath = names.destinationPath;
  state.baseName = options.name.value_or(names.baseName);

  cfconv::ConversionIo io;
  io.files = cfconv::SystemFileAccess({.sync = options.sync});
  // A listing written to a file streams into it; only standard output needs the whole text.
  io.keepListing = state.destinationPath.empty();
  io.log.clear = [] {};
  // Progress lines can run to millions for a large image: buffer them.
  static char logBuffer[1 << 16];
  std::setvbuf(stderr, logBuffer, _IOFBF, sizeof logBuffer);
  io.log.appendLine = [&](std::string_view line) {
    if (!options.log) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  };
  io.now = [&] { return fixedTime ? *fixedTime : cfconv::SystemLocalTime(); };

  cfconv::FunctionTable table;
  cfconv::RunOutcome outcome = cfconv::RunConversion(*options.mode, state, table, io);
  if (!options.log)
    for (const auto& line : outcome.reports) std::fprintf(stderr, "%s\n", line.c_str());
  if (outcome.refused) return 1;

  if (state.destinationPath.empty()) {
    std::string bytes = cfconv::ToWindows1252(outcome.listing);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      std::cerr << "cfconv-cli: cannot write the listing to standard output\n";
      return 1;
    }
    return 0;
  }
  return outcome.delivered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = RunCli(argc, argv);
  } catch (const std::bad_alloc&) {
    // What the run had taken is given back by now: a line fits.
    std::fputs("cfconv-cli: out of memory\n", stderr);
  }
  std::fflush(stderr);  // stderr may be buffered for the progress lines
  return status;
}

// cfconv-cli's command line: one table of options, from which the parsing and --help follow.
#pragma once

#include <optional>
#include <string>

#include "types.h"

namespace cfconv::cli {

// The name of a standard stream as a SOURCE or DESTINATION.
inline constexpr const char* kStandardStream = "-";

struct CommandLine {
  ConversionMode mode = ConversionMode::Merge;
  bool log = false;
  bool check = false;
  bool fatalWarnings = false;
  bool sync = false;
  bool prune = false;
  std::optional<std::string> name;
  std::string source;
  std::string destination;  // "" or "-": standard output (with --into: "" is PROGRAM itself)
  std::optional<std::string> into;  // the BASIC program whose blocks are updated
  std::optional<LocalDateTime> fixedTime;  // SOURCE_DATE_EPOCH's, in UTC
};

enum class CommandAction { Run, Help, Version, UsageError };

struct ParsedCommandLine {
  CommandAction action = CommandAction::Run;
  CommandLine line;
  std::string problem;  // UsageError: what is wrong
};

// Reads the arguments (argv[1] on) and SOURCE_DATE_EPOCH.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// "Usage: ..." lines, and the whole --help text after them.
const char* UsageText();
std::string HelpText();

}  // namespace cfconv::cli

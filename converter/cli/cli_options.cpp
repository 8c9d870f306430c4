/*
 * Turns argv and SOURCE_DATE_EPOCH into a ParsedCommandLine, and builds the usage and help texts.
 * One table drives both: the scanner and the help formatter read each entry's form, and the parser
 * calls its apply, which records the choice in a ParseState. Rules that involve several options or
 * the file operands wait until all words are read, so options may come in any order. The first
 * problem found ends the parsing as a UsageError, and Help or Version ends it at once.
 */
#include "cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "option_table.h"
#include "text_encoding.h"

namespace cfconv::cli {

namespace {

// What the options have said so far.
struct ParseState {
  CommandLine line;
  // Stays empty until --merge or --join is seen, which is how a missing mode is told from
  // CommandLine's default of Merge.
  std::optional<ConversionMode> mode;
  CommandAction action = CommandAction::Run;
};

// One option: its long name, its short letter (0: none), the name of its value (nullptr for a
// flag), its lines of --help, and what it does; apply returns "" or what is wrong.
struct CliOption {
  cmdline::OptionSpec form;
  // A plain function pointer, so the table's lambdas can capture nothing and reach the parse only
  // through state. The value comes from a std::string's c_str() and is never null.
  std::string (*apply)(ParseState& state, const char* value);
};

// Giving the same mode twice is accepted: "--merge --merge" passes, while "--merge --join" fails
// at the second word.
std::string ChooseMode(ParseState& state, ConversionMode chosen) {
  if (state.mode && *state.mode != chosen) return "--merge and --join exclude each other";
  state.mode = chosen;
  return "";
}

// The order matters twice: the scanner reports an option by its index here, and --help lists the
// entries in this sequence.
constexpr CliOption kOptions[] = {
    {{"merge", 0, nullptr, "one CFunction block with every function, entered at main"},
     [](ParseState& s, const char*) { return ChooseMode(s, ConversionMode::Merge); }},
    {{"join", 0, nullptr, "one CFunction block per function, main left out"},
     [](ParseState& s, const char*) { return ChooseMode(s, ConversionMode::Join); }},
    {{"log", 0, nullptr, "print on standard error what the window's pane shows: the progress lines,\n"
     "the listing, the findings and refusals in the pane's form"},
     [](ParseState& s, const char*) {
       s.line.log = true;
       return std::string();
     }},
    {{"name", 0, "NAME",
     "the CFunction name and the file name in the first line: a BASIC name\n"
     "(a letter, then letters, digits and _, at most 32 characters)"},
     [](ParseState& s, const char* v) {
       // A repeated --name overwrites the earlier one, so only the last is checked, after the
       // scan.
       s.line.name = v;
       return std::string();
     }},
    {{"into", 0, "PROGRAM",
     "put the blocks into the BASIC program PROGRAM in place of its blocks of\n"
     "the same names; write it back, or to DESTINATION"},
     [](ParseState& s, const char* v) {
       s.line.into = v;
       return std::string();
     }},
    {{"prune", 0, nullptr,
     "with --join --into: remove the program's blocks of this listing that the\n"
     "image no longer has"},
     [](ParseState& s, const char*) {
       // What it needs from --join and --into is tested after the scan, as those may follow it.
       s.line.prune = true;
       return std::string();
     }},
    {{"check", 0, nullptr,
     "read and check SOURCE only: print the findings, write nothing; exit\n"
     "status 0 when clean, 1 when anything was found or SOURCE was refused"},
     [](ParseState& s, const char*) {
       s.line.check = true;
       return std::string();
     }},
    {{"fatal-warnings", 0, nullptr, "any warning makes the run fail: exit status 1, nothing written"},
     [](ParseState& s, const char*) {
       s.line.fatalWarnings = true;
       return std::string();
     }},
    {{"sync", 0, nullptr, "make DESTINATION durable (synced to disk) before it replaces the old file"},
     [](ParseState& s, const char*) {
       s.line.sync = true;
       return std::string();
     }},
    {{"help", 'h', nullptr, "display this information"},
     [](ParseState& s, const char*) {
       s.action = CommandAction::Help;
       return std::string();
     }},
    {{"version", 'V', nullptr, "display this program's version number"},
     [](ParseState& s, const char*) {
       s.action = CommandAction::Version;
       return std::string();
     }},
};

constexpr const char* kUsage =
    "Usage: cfconv-cli (--merge | --join) [--log] [--sync] [--name NAME] [--fatal-warnings] SOURCE [DESTINATION]\n"
    "       cfconv-cli (--merge | --join) [options] SOURCE --into PROGRAM [DESTINATION]\n"
    "       cfconv-cli (--merge | --join) --check SOURCE\n";

constexpr const char* kIntroduction =
    " Convert the first .text section of a linked PIC32 ELF image into CFunction source text, and\n"
    " report each instruction that cannot work once the block runs at another address.\n"
    " The options are:\n";

constexpr const char* kClosing =
    " SOURCE - reads the image from standard input. Without DESTINATION, or with -, the listing\n"
    " goes to standard output. DESTINATION gets \".bas\" appended when its file name has no \".\";\n"
    " the name is that file name up to its first \".\". Findings go to standard error as\n"
    " \"cfconv-cli: SOURCE: ADDRESS: warning: ...\" (\"ADDRESS (app.c:12)\" when the image has\n"
    " DWARF line records), refusals as \"cfconv-cli: SOURCE: error: ...\".\n"
    " The listing is written in Windows-1252 with CRLF line ends. With --into, the listing's\n"
    " blocks replace the program's blocks of the same names where they stand, blocks it lacks\n"
    " follow its last line, and every other byte stays; the name is NAME or SOURCE's file name\n"
    " up to its first \".\". When SOURCE_DATE_EPOCH is set, the listing's first line carries\n"
    " that time in UTC instead of the local time. Exit status: 0 done, 1 refused or not\n"
    " written, 2 usage error.\n";

// The clock of the run: SOURCE_DATE_EPOCH in UTC when it is set, so builds are reproducible.
std::optional<LocalDateTime> ReproducibleTime(bool& invalid) {
  invalid = false;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a leftover value would
  // look like a failure.
  errno = 0;
  long long seconds = std::strtoll(epoch, &end, 10);
  // The empty string needs its own test: strtoll then stops at the terminator, just as after a
  // complete number. "12x" fails because end rests on the x, and "-5" because it is negative.
  if (*epoch == '\0' || *end != '\0' || errno != 0 || seconds < 0) {
    invalid = true;
    return std::nullopt;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // Fails for a count that parses but whose year does not fit in an int.
  if (gmtime_r(&t, &utc) == nullptr) {
    invalid = true;
    return std::nullopt;
  }
  // tm counts years from 1900 and months from 0: for "0" it holds 70 and 0, which become 1970 and
  // 1.
  return LocalDateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

ParsedCommandLine Usage(std::string problem) {
  ParsedCommandLine parsed;
  parsed.action = CommandAction::UsageError;
  parsed.problem = std::move(problem);
  return parsed;
}

// The table as the command-line scanner and the help formatter read it.
std::vector<cmdline::OptionSpec> Specs() {
  std::vector<cmdline::OptionSpec> specs;
  for (const CliOption& o : kOptions) specs.push_back(o.form);
  return specs;
}

// What the files and options say together.
std::string CheckCombination(const ParseState& state, const std::vector<std::string>& paths) {
  const CommandLine& line = state.line;
  if (!state.mode) return "one of --merge or --join is required";
  // Covers only a name given with --name; one derived from a file name is left to the conversion.
  if (line.name && !IsBasicName(*line.name))
    return "--name takes a BASIC name (a letter, then letters, digits and _, at most 32 characters), "
           "not '" + ShowName(*line.name) + "'";
  if (paths.empty()) return "no SOURCE given";
  if (paths.size() > 2) return "too many files given";
  if (paths[0].empty()) return "SOURCE is an empty path";
  if (line.check && paths.size() == 2) return "--check writes nothing and takes no DESTINATION";
  if (line.into && line.into->empty()) return "PROGRAM is an empty path";
  // For example, "--merge --into P --prune" is refused for its mode, and "--join --prune" for the
  // lack of a program.
  if (line.prune && (!line.into || *state.mode != ConversionMode::Join)) return "--prune goes with --join and --into";
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  const std::vector<cmdline::OptionSpec> specs = Specs();
  // Skips argv[0], the program's own name, so argc must be at least 1.
  cmdline::OptionScanner scanner(specs, std::vector<std::string>(argv + 1, argv + argc));
  ParseState state;
  std::vector<std::string> paths;
  for (cmdline::ScannedWord word = scanner.Next(); word.kind != cmdline::ScannedWord::Kind::End;
       word = scanner.Next()) {
    if (word.kind == cmdline::ScannedWord::Kind::Operand) {
      paths.push_back(word.value);
      continue;
    }
    if (word.kind == cmdline::ScannedWord::Kind::Problem) return Usage(ShowName(word.problem));
    const CliOption& option = kOptions[word.option];
    if (std::string problem = option.apply(state, word.value.c_str()); !problem.empty()) return Usage(problem);
    // Leaves before the combination checks, so "--help" works without a mode or SOURCE. Words
    // after it are not looked at, but a problem in an earlier word has already won.
    if (state.action != CommandAction::Run) {
      ParsedCommandLine parsed;
      parsed.action = state.action;
      return parsed;
    }
  }

  if (std::string problem = CheckCombination(state, paths); !problem.empty()) return Usage(problem);
  CommandLine& line = state.line;
  // The mode has a value here, since CheckCombination refuses a state without one.
  line.mode = *state.mode;
  line.source = paths[0];
  // With a single file the destination stays "", which means standard output, or PROGRAM itself
  // with --into.
  if (paths.size() == 2) line.destination = paths[1];
  bool invalidEpoch = false;
  // Read only once a run is certain, so a malformed variable does not keep --help or --version
  // from working.
  line.fixedTime = ReproducibleTime(invalidEpoch);
  if (invalidEpoch) return Usage("SOURCE_DATE_EPOCH is not a number of seconds since 1970");
  ParsedCommandLine parsed;
  parsed.line = std::move(line);
  return parsed;
}

const char* UsageText() { return kUsage; }

std::string HelpText() {
  std::string out = std::string(kUsage) + kIntroduction;
  constexpr std::size_t kHelpColumn = 21;
  for (const CliOption& option : kOptions) out += cmdline::FormatOption(option.form, kHelpColumn);
  return out + kClosing;
}

}  // namespace cfconv::cli

// The command-line convention of the project's programs: GNU long options read by getopt_long
// (--name VALUE, --name=VALUE, unambiguous abbreviations, -- ending the options), and one
// formatter for --help, both driven by the program's own table of options.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <getopt.h>

namespace cfconv::cmdline {

// One option as --help shows it and getopt_long reads it: its long name without "--", its short
// letter (0: none), the name of its value (nullptr: a flag), its help (lines split at '\n').
struct OptionSpec {
  const char* name;
  char letter;
  const char* value;
  const char* help;
};

// "  -h --help     display ..." for one option, the help from `column` on; a left part that
// reaches the column puts the help on the next line.
std::string FormatOption(const OptionSpec& option, std::size_t column);

// What one step of the scan found.
struct ScannedWord {
  enum class Kind { Option, Operand, End, Problem };
  Kind kind = Kind::End;
  std::size_t option = 0;       // Option: the index in the table
  std::string value;            // Option: its value ("" for a flag); Operand: the word
  bool hasValue = false;        // Option: a value was given
  std::string problem;          // Problem: what is wrong, as "unrecognized option '--x'"
};

// Walks the arguments in their order (no reordering, whatever POSIXLY_CORRECT says): options as
// the table has them, other words as operands, everything after "--" as operands.
class OptionScanner {
 public:
  OptionScanner(std::span<const OptionSpec> table, const std::vector<std::string>& args);
  OptionScanner(const OptionScanner&) = delete;
  OptionScanner& operator=(const OptionScanner&) = delete;

  ScannedWord Next();

  // The word the next step would read, or nullptr at the end, for a caller that takes some words
  // itself (cfsim's call arguments, which may begin with '-'); Take consumes it.
  const char* Peek() const;
  void Take();

 private:
  std::string Unrecognized(const std::string& word) const;

  std::span<const OptionSpec> table_;
  std::vector<std::string> words_;   // argv[0] is a placeholder: getopt_long starts at 1
  std::vector<char*> argv_;
  std::vector<option> longOptions_;
  std::string letters_;
  bool operandsOnly_ = false;  // after "--"
};

}  // namespace cfconv::cmdline

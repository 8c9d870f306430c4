/*
 * Formats help text from a table of options and scans arguments against that same table. The
 * scanner copies the words, builds getopt_long's inputs from them once, then turns one getopt_long
 * result per step into an option index, an operand, a problem or the end. Its position lives in
 * getopt's global optind, which Peek, Take and Next all share, so two scanners must not be used in
 * alternation.
 */
#include "option_table.h"

#include <string_view>

namespace cfconv::cmdline {

namespace {

constexpr int kFirstLongCode = 256;  // getopt_long's code of table[0]; the letters stay below

}  // namespace

std::string FormatOption(const OptionSpec& option, std::size_t column) {
  std::string left = "  ";
  if (option.letter != 0) left += std::string("-") + option.letter + " ";
  left += std::string("--") + option.name;
  if (option.value != nullptr) left += std::string(" ") + option.value;
  std::string out;
  // With column 12, "  -h --help" (11 characters) is padded by one space; with column 11 it would
  // touch the help, so it gets its own line.
  if (left.size() >= column) {  // a long left part gets its help on the next line
    out += left + "\n";
    left.clear();
  }
  left.resize(column, ' ');
  std::string_view help = option.help;
  for (;;) {
    const std::size_t lf = help.find('\n');
    out += left;
    out += help.substr(0, lf);
    out += '\n';
    if (lf == std::string_view::npos) return out;
    help.remove_prefix(lf + 1);
    left.assign(column, ' ');
  }
}

OptionScanner::OptionScanner(std::span<const OptionSpec> table, const std::vector<std::string>& args)
    : table_(table) {
  words_.reserve(args.size() + 1);
  words_.emplace_back("");
  words_.insert(words_.end(), args.begin(), args.end());
  // These pointers go into the strings of words_, so words_ must be complete here and must not
  // change or move afterwards.
  for (std::string& w : words_) argv_.push_back(w.data());
  argv_.push_back(nullptr);
  // "-": every word in its order, operands as code 1 (and no reordering that POSIXLY_CORRECT
  // could change); ":": a missing value is reported to us, not printed.
  letters_ = "-:";
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const OptionSpec& o = table_[i];
    // The code returned for a long name is 256 plus its table index, which indexOf in Next undoes:
    // table[2] gives 258.
    longOptions_.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                            kFirstLongCode + static_cast<int>(i)});
    if (o.letter != 0) letters_ += o.letter;
  }
  longOptions_.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 0;  // a fresh scan, also after an earlier one
}

const char* OptionScanner::Peek() const {
  const int argc = static_cast<int>(words_.size());
  // Before the first getopt_long call optind is still 0, which stands for word 1, the one after
  // the placeholder.
  const int at = optind == 0 ? 1 : optind;
  return at < argc ? argv_[at] : nullptr;
}

void OptionScanner::Take() {
  if (optind == 0) optind = 1;
  ++optind;
}

std::string OptionScanner::Unrecognized(const std::string& word) const {
  // getopt_long says '?' alike for an unknown name and for a prefix of several names.
  std::string_view name = word;
  if (name.rfind("--", 0) == 0) name.remove_prefix(2);
  name = name.substr(0, name.find('='));
  std::string matches;
  std::size_t count = 0;
  if (word.rfind("--", 0) == 0 && !name.empty()) {
    for (const OptionSpec& o : table_) {
      // An entry counts when its name starts with the typed one: "--ver=3" is compared as "ver".
      if (std::string_view(o.name).rfind(name, 0) != 0) continue;
      matches += std::string(" '--") + o.name + "'";
      ++count;
    }
  }
  if (count > 1) return "option '" + word + "' is ambiguous; possibilities:" + matches;
  return "unrecognized option '" + word + "'";
}

ScannedWord OptionScanner::Next() {
  ScannedWord found;
  const int argc = static_cast<int>(words_.size());
  // Past the end of the options getopt_long is no longer asked, since it would read a later "-x"
  // as an option.
  if (operandsOnly_) {
    if (optind >= argc) return found;
    found.kind = ScannedWord::Kind::Operand;
    found.value = argv_[optind++];
    return found;
  }
  opterr = 0;
  const int code = getopt_long(argc, argv_.data(), letters_.c_str(), longOptions_.data(), nullptr);
  if (code == -1) {  // the end, or "--": what follows it is operands
    operandsOnly_ = true;
    // Recurses once at most, as the flag is now set; optind already stands after a "--".
    return Next();
  }
  if (code == 1) {
    found.kind = ScannedWord::Kind::Operand;
    found.value = optarg;
    return found;
  }
  // Maps a long code or a letter to its table index, -1 if neither matches.
  auto indexOf = [&](int c) -> std::ptrdiff_t {
    if (c >= kFirstLongCode && c < kFirstLongCode + static_cast<int>(table_.size())) return c - kFirstLongCode;
    for (std::size_t i = 0; i < table_.size(); ++i)
      if (table_[i].letter != 0 && table_[i].letter == c) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  if (code == ':' || code == '?') {
    found.kind = ScannedWord::Kind::Problem;
    // optopt holds the code of a known option used wrongly, an unknown letter, or 0 for a long
    // name that did not resolve.
    const std::ptrdiff_t known = indexOf(optopt);
    if (code == ':' && known >= 0) {
      const std::string_view value = table_[known].value;
      found.problem = std::string("--") + table_[known].name + " needs " + std::string(value.substr(0, value.find(' ')));
    } else if (known >= 0) {
      found.problem = std::string("option '--") + table_[known].name + "' takes no value";
    } else if (optopt != 0) {
      found.problem = std::string("unrecognized option '-") + static_cast<char>(optopt) + "'";
    } else {
      // getopt_long has already stepped past the bad word, so it is the one before optind.
      found.problem = Unrecognized(argv_[optind - 1]);
    }
    return found;
  }
  found.kind = ScannedWord::Kind::Option;
  found.option = static_cast<std::size_t>(indexOf(code));
  found.hasValue = optarg != nullptr;
  if (optarg != nullptr) found.value = optarg;
  return found;
}

}  // namespace cfconv::cmdline

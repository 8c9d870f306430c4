// cfunction-check-objects: add_cfunction's data step, run before the link. Reads each object of
// a CFunction and prints, for every piece of data in it, what it is as the source names it, who
// uses it and the way round (object_data.h); exit status 1 when there is any, so that the build
// stops before the link, whose own error could not say which source holds what.
//
//   cfunction-check-objects [--guide PATH] [--source NAME] OBJECT...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debug_names.h"
#include "elf_object.h"
#include "object_data.h"
#include "option_table.h"

namespace {

// One object and the source file name its messages begin with.
struct Input {
  std::string object;
  std::string source;
};

struct Options {
  std::string guide = "writing-cfunctions.md";
  std::vector<Input> inputs;
  bool help = false;
  std::string problem;
};

constexpr cfconv::cmdline::OptionSpec kOptions[] = {
    {"guide", 0, "PATH", "the guide that the closing line names"},
    {"source", 0, "NAME", "the source file name of the next OBJECT, for its messages\n(without it, the object's own file name)"},
    {"help", 'h', nullptr, "display this information"},
};

constexpr const char* kUsage = "Usage: cfunction-check-objects [--guide PATH] [--source NAME] OBJECT...\n";

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  cfconv::cmdline::OptionScanner scanner(kOptions, args);
  std::string source;
  for (auto word = scanner.Next(); word.kind != cfconv::cmdline::ScannedWord::Kind::End; word = scanner.Next()) {
    using Kind = cfconv::cmdline::ScannedWord::Kind;
    if (word.kind == Kind::Problem) {
      options.problem = word.problem;
      return options;
    }
    if (word.kind == Kind::Operand) {
      options.inputs.push_back({word.value, source.empty() ? FileName(word.value) : source});
      source.clear();
      continue;
    }
    const std::string name = kOptions[word.option].name;
    if (name == "help") options.help = true;
    else if (name == "guide") options.guide = word.value;
    else if (name == "source") source = word.value;
  }
  if (options.inputs.empty() && !options.help && options.problem.empty()) options.problem = "no OBJECT given";
  return options;
}

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::fputs(" Name every piece of data in a CFunction's objects, with the functions that use it and\n"
             " the way round; exit status 0 when there is none, 1 when there is any or an object\n"
             " cannot be read, 2 for a usage error.\n The options are:\n",
             stdout);
  for (const auto& option : kOptions) std::fputs(cfconv::cmdline::FormatOption(option, 21).c_str(), stdout);
}

// The findings of one object as lines, or the line that says why it cannot be read.
std::vector<std::string> CheckObject(const Input& input) {
  std::ifstream file(input.object, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) return {input.source + ": cannot read " + input.object};
  if (!file.is_open()) return {input.source + ": cannot read " + input.object + ": no such file"};
  cfconv::SourceFile source(bytes);
  auto object = cfconv::ReadObject(source);
  if (!object) return {input.source + ": cannot read " + input.object + ": " + object.error().message};
  const auto names = cfconv::objects::ReadSourceNames(bytes, input.object);
  std::vector<std::string> lines;
  for (const auto& finding : cfconv::objects::FindData(*object, names))
    lines.push_back(cfconv::objects::FindingText(input.source, finding));
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.problem.empty()) {
    std::fprintf(stderr, "cfunction-check-objects: %s\n%s", options.problem.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    PrintHelp();
    return 0;
  }
  bool any = false;
  for (const Input& input : options.inputs) {
    for (const std::string& line : CheckObject(input)) {
      std::fprintf(stderr, "%s\n", line.c_str());
      any = true;
    }
  }
  if (!any) return 0;
  std::fprintf(stderr, "The CFunction cannot be built as it is (see above); %s tells the way around each of these.\n",
               options.guide.c_str());
  return 1;
}

#include "diagnostics.h"

#include <cstdio>
#include <string_view>

#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv::cli {

namespace {

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string DiagnosticLine(const std::string& paneLine, const std::string& sourcePath,
                           const std::string& destinationPath) {
  // The pane's lines show the paths with their control characters escaped, as these do.
  const std::string source = EscapeControls(sourcePath), destination = EscapeControls(destinationPath);
  std::string_view text = paneLine;
  TakePrefix(text, "'  ");
  if (TakePrefix(text, "warning: ")) return "cfconv-cli: " + source + ": warning: " + std::string(text);
  // The file named first is the place; the reason follows.
  if (TakePrefix(text, "cannot write the destination " + destination + ": "))
    return "cfconv-cli: " + destination + ": error: cannot write it: " + std::string(text);
  if (!TakePrefix(text, "cannot convert " + source + ": ")) TakePrefix(text, "cannot read the source " + source + ": ");
  return "cfconv-cli: " + source + ": error: " + std::string(text);
}

void PrintDiagnostic(const std::string& path, std::size_t line, const char* kind, const std::string& message) {
  const std::string file = EscapeControls(path);
  if (line == 0) {
    std::fprintf(stderr, "cfconv-cli: %s: %s: %s\n", file.c_str(), kind, message.c_str());
  } else {
    std::fprintf(stderr, "cfconv-cli: %s:%zu: %s: %s\n", file.c_str(), line, kind, message.c_str());
  }
}

void PrintOutcome(const std::string& sourcePath, const std::string& destination, const RunOutcome& outcome) {
  const std::string source = EscapeControls(sourcePath);
  for (const auto& line : outcome.reports)
    std::fprintf(stderr, "%s\n", DiagnosticLine(line, sourcePath, destination).c_str());
  for (const auto& finding : outcome.findings)
    std::fprintf(stderr, "cfconv-cli: %s: %s: warning: %s: %s\n", source.c_str(), ToHexWord(finding.address).c_str(),
                 finding.instruction.c_str(), finding.message.c_str());
  if (outcome.findingsNotShown != 0)
    std::fprintf(stderr, "cfconv-cli: %s: warning: %llu more findings not shown\n", source.c_str(),
                 static_cast<unsigned long long>(outcome.findingsNotShown));
}

}  // namespace cfconv::cli

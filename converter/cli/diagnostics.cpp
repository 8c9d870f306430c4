#include "diagnostics.h"

#include <cstdio>
#include <string_view>

#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv::cli {

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A line of the run's report (the pane's "'  cannot convert SOURCE: ...", "'  warning: ...")
// in that shape, for paths already escaped; a refusal of the destination names the destination.
std::string LineOf(const std::string& paneLine, const std::string& source, const std::string& destination) {
  std::string_view text = paneLine;
  TakePrefix(text, "'  ");
  if (TakePrefix(text, "warning: ")) return "cfconv-cli: " + source + ": warning: " + std::string(text);
  // The file named first is the place; the reason follows.
  if (TakePrefix(text, "cannot write the destination " + destination + ": "))
    return "cfconv-cli: " + destination + ": error: cannot write it: " + std::string(text);
  if (!TakePrefix(text, "cannot convert " + source + ": ")) TakePrefix(text, "cannot read the source " + source + ": ");
  return "cfconv-cli: " + source + ": error: " + std::string(text);
}

}  // namespace

void PrintDiagnostic(const std::string& path, std::size_t line, const char* kind, const std::string& message) {
  const std::string file = EscapeControls(path);
  if (line == 0) {
    std::fprintf(stderr, "cfconv-cli: %s: %s: %s\n", file.c_str(), kind, message.c_str());
  } else {
    std::fprintf(stderr, "cfconv-cli: %s:%zu: %s: %s\n", file.c_str(), line, kind, message.c_str());
  }
}

void PrintOutcome(const std::string& sourcePath, const std::string& destination, const RunOutcome& outcome) {
  // The paths escaped once for all the lines (the pane's lines show them so), and the lines
  // written 64 KiB at a time: a run can have thousands.
  const std::string source = EscapeControls(sourcePath), escapedDestination = EscapeControls(destination);
  std::string out;
  auto flush = [&](std::size_t above) {
    if (out.size() <= above) return;
    std::fwrite(out.data(), 1, out.size(), stderr);
    out.clear();
  };
  for (const auto& line : outcome.reports) {
    std::string_view text = line;
    TakePrefix(text, "'  ");
    if (TakePrefix(text, "warning: ")) {  // most lines: LineOf's form, without its copies
      out.append("cfconv-cli: ").append(source).append(": warning: ").append(text);
    } else {
      out.append(LineOf(line, source, escapedDestination));
    }
    out.push_back('\n');
    flush(kChunk);
  }
  char address[8];
  for (const auto& finding : outcome.findings) {
    FormatHexWord(finding.address, address);
    out.append("cfconv-cli: ").append(source).append(": ").append(address, sizeof address).append(": warning: ");
    out.append(finding.instruction).append(": ").append(finding.message).push_back('\n');
    flush(kChunk);
  }
  if (outcome.findingsNotShown != 0) {
    out.append("cfconv-cli: ").append(source).append(": warning: ").append(std::to_string(outcome.findingsNotShown));
    out.append(" more findings not shown\n");
  }
  flush(0);
}

}  // namespace cfconv::cli

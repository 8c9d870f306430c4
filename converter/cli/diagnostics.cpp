#include "diagnostics.h"

#include <cstdio>

#include "text_encoding.h"

namespace cfconv::cli {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// One message in cfconv-cli's shape, for paths already escaped: "cfconv-cli: SOURCE: warning:
// ...", with an instruction's address (and its C line) after the file; "cfconv-cli: SOURCE:
// error: ..."; a destination that could not be written is the place of its own error.
void AppendLine(std::string& out, const RunMessage& m, const std::string& source, const std::string& destination) {
  out.append("cfconv-cli: ");
  if (m.stopped == Stopped::DestinationWrite) {
    out.append(destination).append(": error: cannot write it: ").append(m.text);
  } else {
    out.append(source).append(": ");
    AppendAddressPlace(out, m);
    out.append(m.severity == Severity::Warning ? "warning: " : "error: ");
    if (!m.instruction.empty()) out.append(m.instruction).append(": ");
    out.append(m.text);
  }
  if (!m.wayRound.empty()) out.append(" ").append(m.wayRound);
  out.push_back('\n');
}

// A finding in the same shape, written from the finding itself: a run has up to a thousand.
void AppendFinding(std::string& out, const CheckFinding& finding, const std::optional<SourcePlace>& place,
                   const std::string& source) {
  out.append("cfconv-cli: ").append(source).append(": ");
  AppendAddressPlace(out, finding.address, place);
  out.append("warning: ").append(finding.instruction).append(": ").append(finding.message).push_back('\n');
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
  for (const RunMessage& message : outcome.messages) {
    AppendLine(out, message, source, escapedDestination);
    flush(kChunk);
  }
  for (std::size_t i = 0; i < outcome.findings.size(); ++i) {
    AppendFinding(out, outcome.findings[i], FindingSource(outcome, i), source);
    flush(kChunk);
  }
  if (outcome.findingsNotShown != 0) {
    out.append("cfconv-cli: ").append(source).append(": warning: ").append(std::to_string(outcome.findingsNotShown));
    out.append(" more findings not shown\n");
  }
  flush(0);
}

}  // namespace cfconv::cli

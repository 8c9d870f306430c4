// A run's lines as the pane shows them, for the tests that compare them: each message of the
// outcome, and one finding of the check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion.h"

namespace cfconv::testing {

inline std::vector<std::string> PaneLines(const RunOutcome& outcome) {
  std::vector<std::string> lines;
  for (const RunMessage& m : outcome.messages) lines.push_back(PaneLine(m));
  return lines;
}

inline std::string FindingLine(const CheckFinding& finding, const std::optional<SourcePlace>& source = {}) {
  std::string line;
  return cfconv::FindingLine(finding, line, source);
}

}  // namespace cfconv::testing

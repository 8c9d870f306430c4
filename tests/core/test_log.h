// A line sink that keeps what it is given, and a source made from bytes.
#pragma once

#include <string>
#include <vector>

#include "source_file.h"
#include "types.h"

namespace cfconv::testing {

struct RecordingLog {
  std::vector<std::string> lines;
  LogView view() {
    return LogView{[this] { lines.clear(); }, [this](std::string_view line) { lines.emplace_back(line); }};
  }
};

inline SourceFile SourceOf(std::vector<std::uint8_t> bytes) { return SourceFile(std::move(bytes)); }

// Lines of a CRLF text; the text must end with CRLF.
inline std::vector<std::string> SplitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  return lines;
}

}  // namespace cfconv::testing

// Puts a Merge and a Join listing into arbitrary bytes given as the BASIC program, into the same
// lines with their line ends rewritten after a pattern that the input's last byte gives
// (mixtures of LF, CR LF and lone CRs are where an update most easily fails to be its own fixed
// point), and into a program of whole lines that the bytes pick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "program_update.h"

namespace {

constexpr std::string_view kMerge =
    "'  File touch.bas  written 01-Jan-1970  00:00:00\r\n'\r\nCFunction touch\r\n    00000000\r\n"
    "    03E00008 \r\nEnd CFunction\r\n";
constexpr std::string_view kJoin =
    "'  File drv.bas  written 01-Jan-1970  00:00:00\r\n'\r\nCFunction a\r\n    00000000\r\n"
    "    11111111 \r\nEnd CFunction\r\n'\r\nCFunction b\r\n    00000000\r\n    22222222 \r\nEnd CFunction\r\n";

// The text with the ends of its first (pattern & 15) lines made by bits 4-5 of the pattern and
// those of the lines after them by bits 6-7, each kept, LF, CR LF or CR: LF lines before CR LF
// ones, say.
std::string WithLineEnds(std::string_view text, std::uint8_t pattern) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    std::size_t end = i + 1;
    if (c == '\r' && end < text.size() && text[end] == '\n') ++end;
    static constexpr std::string_view kEnds[] = {"", "\n", "\r\n", "\r"};
    const unsigned choice = (pattern >> (line++ < (pattern & 15u) ? 4 : 6)) & 3;
    out += choice == 0 ? text.substr(i, end - i) : kEnds[choice];
    i = end - 1;
  }
  return out;
}

// The input read as a program of whole lines, one byte a line: its low four bits pick the line
// from those a program around the listings' blocks has, the next two its line end. Arbitrary
// bytes seldom spell a block, let alone the listings' opening lines; these programs are made of
// nothing else.
std::string ProgramOfLines(std::string_view input) {
  static constexpr std::string_view kLines[] = {
      "'  File drv.bas  written 24-Dec-2025  12:00:00",
      "'  File touch.bas  written 24-Dec-2025  12:00:00",
      "'",
      "CFunction a",
      "CFunction b",
      "cfunction C",
      "CFunction touch ' mine",
      "End CFunction",
      "  END CFUNCTION ' old",
      "    00000000",
      "    DEADBEEF ' a note",
      "    'a",
      "' a comment",
      "",
      "Print 1",
      "REM x",
  };
  static constexpr std::string_view kEnds[] = {"\n", "\r\n", "\r", "\r\n"};
  std::string out;
  for (char c : input) {
    const auto byte = static_cast<std::uint8_t>(c);
    out += kLines[byte & 15];
    out += kEnds[(byte >> 4) & 3];
  }
  return out;
}

void CheckUpdates(std::string_view program) {
  const cfconv::ProgramUpdateOptions runs[] = {{}, {.join = true}, {.join = true, .prune = true}};
  for (const cfconv::ProgramUpdateOptions& options : runs) {
    const std::string_view listing = options.join ? kJoin : kMerge;
    auto updated = cfconv::UpdateProgram(program, listing, options);
    if (!updated) continue;
    // What the update wrote is a program it can update again (every block whole, no name
    // twice, no larger than the limit), and that second update changes nothing.
    auto again = cfconv::UpdateProgram(updated->bytes, listing, options);
    if (!again || again->bytes != updated->bytes) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view program(reinterpret_cast<const char*>(data), size);
  CheckUpdates(program);
  if (size > 1) CheckUpdates(WithLineEnds(program.substr(0, size - 1), data[size - 1]));
  if (size <= 4096) CheckUpdates(ProgramOfLines(program));
  return 0;
}

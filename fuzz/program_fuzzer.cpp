// Puts a Merge and a Join listing into arbitrary bytes given as the BASIC program, and into the
// same lines with their line ends rewritten after a pattern that the input's last byte gives:
// mixtures of LF, CR LF and lone CRs are where an update most easily fails to be its own fixed
// point.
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

// The text with the end of line i made by the two bits of pattern at 2 * (i % 4): kept, LF,
// CR LF or CR.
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
    const unsigned choice = (pattern >> (2 * (line++ % 4))) & 3;
    out += choice == 0 ? text.substr(i, end - i) : kEnds[choice];
    i = end - 1;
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
  return 0;
}

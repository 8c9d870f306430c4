// Puts a Merge and a Join listing into arbitrary bytes given as the BASIC program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program_update.h"

namespace {

constexpr std::string_view kMerge =
    "'  File touch.bas  written 01-Jan-1970  00:00:00\r\n'\r\nCFunction touch\r\n    00000000\r\n"
    "    03E00008 \r\nEnd CFunction\r\n";
constexpr std::string_view kJoin =
    "'  File drv.bas  written 01-Jan-1970  00:00:00\r\n'\r\nCFunction a\r\n    00000000\r\n"
    "    11111111 \r\nEnd CFunction\r\n'\r\nCFunction b\r\n    00000000\r\n    22222222 \r\nEnd CFunction\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view program(reinterpret_cast<const char*>(data), size);
  const cfconv::ProgramUpdateOptions runs[] = {{}, {.join = true}, {.join = true, .prune = true}};
  for (const cfconv::ProgramUpdateOptions& options : runs) {
    const std::string_view listing = options.join ? kJoin : kMerge;
    auto updated = cfconv::UpdateProgram(program, listing, options);
    if (!updated) continue;
    // What the update wrote is a program it can update again (every block whole, no name
    // twice), and that second update changes nothing.
    auto again = cfconv::UpdateProgram(updated->bytes, listing, options);
    if (!again || again->bytes != updated->bytes) __builtin_trap();
  }
  return 0;
}

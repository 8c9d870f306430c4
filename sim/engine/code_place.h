// The C place of a loaded address, where an image with line records says it: what cfsim's
// messages add to an instruction's address ("app.c:11 in main") and its JSON's "source".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cfsim {

struct CodePlace {
  std::string file;                      // the file's name ("app.c"), empty when no line is known
  std::uint32_t line = 0;
  std::string function;                  // the innermost function (an inlined one, where so)
  std::vector<std::string> inlinedInto;  // the functions it is inlined into, innermost first
  std::string text;                      // "app.c:11 in main", "app.c:4 in sq, inlined into main at app.c:9"
};

// Looks up the C place of a loaded address; nothing when no records cover it.
using CodePlaceLookup = std::function<std::optional<CodePlace>(std::uint32_t address)>;

}  // namespace cfsim

// Integers as the command line and the files cfsim reads write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cfsim {

// A whole integer: decimal or 0x hexadecimal, with an optional "-", within the signed 64-bit
// range. Nothing else (no "+", no spaces, no second "-").
std::optional<std::int64_t> ParseInteger(std::string_view text);

}  // namespace cfsim

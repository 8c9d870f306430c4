// The file of a register device's initial values, as --i2c-device names it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim_error.h"

namespace cfsim {

// A device's initial register values: one REGISTER=VALUE a line, both decimal or 0x
// hexadecimal from 0 to 255; blank lines and lines starting with # are skipped. The error names
// the first line that is wrong.
using RegisterValues = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
SimResult<RegisterValues> ParseRegisterValues(std::string_view text);

}  // namespace cfsim

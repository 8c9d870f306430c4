// The host's option record (option_s, 64 bytes) field by field, so that a command line can set
// any field by its name with the field's own type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim_error.h"

namespace cfsim {

enum class OptionFieldType { Char, Int, UnsignedInt, Float, Chars4 };

struct OptionField {
  const char* name;  // as the host declares it: TOUCH_XSCALE, LCD_CD, ...
  std::uint32_t offset;
  OptionFieldType type;
};

// Every field of the record, in the record's order.
const std::vector<OptionField>& OptionFields();

// The field of that name (compared as written: the host's names are case-sensitive C names).
const OptionField* FindOptionField(std::string_view name);

// One field's new bytes, at its offset in the record.
struct OptionSetting {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// "NAME=VALUE": a char takes -128..255 (a pin number above 127 is kept as the byte it is), an int
// a signed 32-bit number, an unsigned int 0..0xFFFFFFFF, a float a decimal number, inf or nan
// (rounded to the nearest 32-bit float), pins four chars "A,B,C,D". A usage error says what is
// wrong.
SimResult<OptionSetting> ParseOptionSetting(std::string_view text);

}  // namespace cfsim

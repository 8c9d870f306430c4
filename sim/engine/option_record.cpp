/*
 * Turns a command-line text such as "Tab=4" into an offset in the option record and the bytes to
 * put there. ParseOptionSetting splits the text, looks the name up in the table of OptionFields,
 * and lets the type found there choose how FieldBytes encodes the value. The parsing helpers
 * report bad input as an empty optional, which ParseOptionSetting turns into a usage error worded
 * by TypeWords. No record is written here: the caller gets the offset and bytes.
 */
#include "engine/option_record.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/basic_value.h"
#include "engine/memory_map.h"

namespace cfsim {
namespace {

// The range joins those of signed and unsigned char, so two spellings can give one byte: -1 and
// 255 both become 0xFF.
std::optional<std::uint8_t> ParseCharValue(std::string_view text) {
  std::optional<std::int64_t> v = ParseInteger(text);
  if (!v || *v < -128 || *v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

// Copies the value's object representation, so the bytes come out in the byte order of the machine
// running the simulator; T must be trivially copyable.
template <typename T>
std::vector<std::uint8_t> Bytes(T value) {
  std::vector<std::uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// These words state the limits that FieldBytes enforces, so a change to one needs the same change
// in the other.
std::string TypeWords(OptionFieldType type) {
  switch (type) {
    case OptionFieldType::Char: return "a char, -128 to 255";
    case OptionFieldType::Int: return "an int, -2147483648 to 2147483647";
    case OptionFieldType::UnsignedInt: return "an unsigned int, 0 to 0xFFFFFFFF";
    case OptionFieldType::Float: return "a float";
    case OptionFieldType::Chars4: return "four chars A,B,C,D, each -128 to 255";
  }
  return "";
}

std::optional<std::vector<std::uint8_t>> FieldBytes(OptionFieldType type, std::string_view value) {
  switch (type) {
    case OptionFieldType::Char: {
      std::optional<std::uint8_t> c = ParseCharValue(value);
      if (!c) return std::nullopt;
      return std::vector<std::uint8_t>{*c};
    }
    case OptionFieldType::Int: {
      std::optional<std::int64_t> v = ParseInteger(value);
      // The check is made on the 64-bit value, before the cast could wrap a number such as
      // 4294967296 to 0.
      if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
      return Bytes(static_cast<std::int32_t>(*v));
    }
    case OptionFieldType::UnsignedInt: {
      std::optional<std::int64_t> v = ParseInteger(value);
      if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
      return Bytes(static_cast<std::uint32_t>(*v));
    }
    case OptionFieldType::Float: {
      SimResult<BasicValue> v = ParseBasicValue(value);
      // A whole number is accepted too and widened to double, so an integer 1 is stored as 1.0f,
      // not as the integer's bit pattern.
      if (!v || (v->type != BasicType::Float && v->type != BasicType::Integer)) return std::nullopt;
      const double d = v->type == BasicType::Float ? v->number : static_cast<double>(v->integer);
      // Tested before the cast, because converting a double beyond float's range is undefined in
      // C++.
      if (!RoundsToFloat(d)) return std::nullopt;
      return Bytes(static_cast<float>(d));
    }
    case OptionFieldType::Chars4: {
      std::vector<std::uint8_t> bytes;
      std::size_t start = 0;
      // The limit is five, not four, so that a surplus value is noticed: "1,2,3,4,5" collects five
      // bytes and fails the size check below, where a limit of four would silently drop the 5.
      while (bytes.size() < 5) {
        const std::size_t comma = value.find(',', start);
        std::optional<std::uint8_t> c = ParseCharValue(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!c) return std::nullopt;
        bytes.push_back(*c);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (bytes.size() != 4) return std::nullopt;
      return bytes;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::vector<OptionField>& OptionFields() {
  using T = OptionFieldType;
  // Built once and never changed, so pointers into it stay valid for the rest of the run. Offsets
  // are explicit because the fields are not contiguous: Width is at 5 and PIN at 8, and the bytes
  // between have no name to set them by. The last field, pins, fills 60 to 63, the end of the
  // 64-byte record.
  static const std::vector<OptionField> fields = {
      {"Autorun", 0, T::Char},          {"Tab", 1, T::Char},
      {"Invert", 2, T::Char},           {"Listcase", 3, T::Char},
      {"Height", 4, T::Char},           {"Width", 5, T::Char},
      {"PIN", 8, T::Int},               {"Baudrate", 12, T::Int},
      {"ColourCode", 16, T::Int},       {"DISPLAY_TYPE", 20, T::Char},
      {"DISPLAY_ORIENTATION", 21, T::Char}, {"TOUCH_CS", 22, T::Char},
      {"TOUCH_IRQ", 23, T::Char},       {"TOUCH_SWAPXY", 24, T::Char},
      {"TOUCH_XZERO", 28, T::Int},      {"TOUCH_YZERO", 32, T::Int},
      {"TOUCH_XSCALE", 36, T::Float},   {"TOUCH_YSCALE", 40, T::Float},
      {"LCD_CD", kOptionLcdCd, T::Char}, {"LCD_CS", 45, T::Char},
      {"LCD_Reset", kOptionLcdReset, T::Char}, {"SerialCon", 47, T::Char},
      {"SDCARD_CS", 48, T::Char},       {"SD_CD", 49, T::Char},
      {"SD_WP", 50, T::Char},           {"DISPLAY_BL", 51, T::Char},
      {"DISPLAY_CONSOLE", 52, T::Char}, {"DefaultFont", 53, T::Char},
      {"KeyboardConfig", 54, T::Char},  {"TOUCH_Click", 55, T::Char},
      {"ProgFlashSize", 56, T::UnsignedInt}, {"pins", 60, T::Chars4},
  };
  return fields;
}

const OptionField* FindOptionField(std::string_view name) {
  for (const OptionField& f : OptionFields()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

SimResult<OptionSetting> ParseOptionSetting(std::string_view text) {
  // The first equals sign splits the text; any later one stays in the value. With nothing before
  // it the name is empty, which matches no field.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return UsageError("--option needs NAME=VALUE, not '" + std::string(text) + "'");
  const std::string_view name = text.substr(0, equals);
  const OptionField* field = FindOptionField(name);
  if (field == nullptr) return UsageError("--option: the option record has no field '" + std::string(name) + "'");
  std::optional<std::vector<std::uint8_t>> bytes = FieldBytes(field->type, text.substr(equals + 1));
  if (!bytes) {
    return UsageError("--option " + std::string(name) + " needs " + TypeWords(field->type) + ", not '" +
                      std::string(text.substr(equals + 1)) + "'");
  }
  // The byte count follows from the type: one for a Char, four for the others.
  return OptionSetting{field->offset, std::move(*bytes)};
}

}  // namespace cfsim

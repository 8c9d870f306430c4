// BASIC's values as cfsim passes them to a CFunction: what an argument's text means, how each
// type lies in the chip's RAM, and how a value is shown after the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim_error.h"

namespace cfsim {

// A whole integer: decimal or 0x hexadecimal, with an optional "-", within the signed 64-bit
// range. Nothing else (no "+", no spaces, no second "-").
std::optional<std::int64_t> ParseInteger(std::string_view text);

// The types a BASIC program passes: a CFunction gets a pointer to the value (to a string's
// length byte, to an array's first element).
enum class BasicType { Integer, Float, String, IntegerArray, FloatArray };

// How the firmware keeps a FLOAT: a 64-bit double (the MX470's current firmware) or a 32-bit
// float (older firmware, the smaller chip).
enum class FloatFormat { Double, Single };

struct BasicValue {
  BasicType type = BasicType::Integer;
  std::int64_t integer = 0;             // Integer
  double number = 0;                    // Float
  std::string text;                     // String: at most 255 bytes
  std::vector<std::int64_t> integers;   // IntegerArray
  std::vector<double> numbers;          // FloatArray
};

// A BASIC string holds at most this many bytes after its length byte.
constexpr std::size_t kMaxStringBytes = 255;
// The interpreter keeps a string in a buffer of this size: the length byte and 255 bytes.
constexpr std::size_t kStringBufferBytes = 256;

// An argument as it is written on cfsim's command line, typed as a BASIC program types a
// constant: 5, -7, 0x1F INTEGER; 1.5, -2e-3, 3., inf, -inf, nan FLOAT; "text" STRING (with \",
// \\ and \xHH inside); [1,2,3] an INTEGER array, [1.5,2] a FLOAT array (an element with '.', an
// exponent, inf or nan makes it FLOAT). A usage error says why the text is none of these.
SimResult<BasicValue> ParseBasicValue(std::string_view text);

// Whether a command-line word is an argument although it starts with '-' and a letter.
bool IsNegativeSpecialFloat(std::string_view word);

// Whether every FLOAT of the value fits the format (a 32-bit float ends at about 3.4e38); a
// value that does not is refused rather than stored as an infinity nobody wrote.
bool FitsFloatFormat(const BasicValue& value, FloatFormat format);
// Whether a double is a float once rounded to nearest (infinities and NaN are): false when it
// overflows.
bool RoundsToFloat(double number);

// The bytes the value takes in RAM: 8 for an INTEGER, 8 or 4 for a FLOAT, 256 for a STRING,
// one element's size times the count for an array.
std::size_t BasicValueSize(const BasicValue& value, FloatFormat format);

// The value's bytes in RAM, little-endian, as the interpreter lays it out.
std::vector<std::uint8_t> EncodeBasicValue(const BasicValue& value, FloatFormat format);

// The value of the same type and size read back from RAM after a call (a string's length byte
// read as it is, at most 255).
BasicValue DecodeBasicValue(const BasicValue& like, std::span<const std::uint8_t> bytes, FloatFormat format);

// A value shown as its argument would be written: floats in the shortest text that reads back to
// the same value (of the format's width), strings quoted with escapes, arrays as [a,b,c].
std::string FormatBasicValue(const BasicValue& value, FloatFormat format);
std::string FormatFloat(double number, FloatFormat format);
std::string QuoteBasicString(std::string_view bytes);

const char* BasicTypeName(BasicType type);  // "INTEGER", "FLOAT", "STRING", "INTEGER array", ...

}  // namespace cfsim

/*
 * Turns an argument's text into a typed value, lays that value out as the bytes a call finds in
 * RAM, reads such bytes back and prints them. ParseBasicValue picks the string, array or number
 * parser by the text's outer characters, and the number parser decides between INTEGER and FLOAT.
 * EncodeBasicValue and DecodeBasicValue use the same offsets, so both need the same FloatFormat.
 * Decoding also needs the value that went in, because the bytes carry neither a type nor an
 * array's element count. No state is kept between calls.
 */
#include "engine/basic_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>


namespace cfsim {
namespace {

// Folds only text, so lower must be given in lower case. The folding covers A to Z and does not
// depend on the locale.
bool LowerEquals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// inf, nan and their negatives, in any letter case.
std::optional<double> SpecialFloat(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view word = negative ? text.substr(1) : text;
  double v = 0;
  if (LowerEquals(word, "inf")) {
    v = std::numeric_limits<double>::infinity();
  } else if (LowerEquals(word, "nan")) {
    v = std::numeric_limits<double>::quiet_NaN();
  } else {
    return std::nullopt;
  }
  // Negating a NaN flips its sign bit, which is how "-nan" stays apart from "nan" until
  // FormatFloat prints it.
  return negative ? -v : v;
}

// Looks at the prefix alone, so a bare "0x" counts as hexadecimal too; it then goes to
// ParseInteger, which refuses it for want of a digit.
bool IsHex(std::string_view text) {
  const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
  return digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}

// Written as a FLOAT: a decimal point, an exponent, inf or nan.
bool LooksFloat(std::string_view text) {
  if (SpecialFloat(text)) return true;
  // Has to come before the search for an exponent: 0x1E contains an 'E' that is a digit, and would
  // otherwise be read as a FLOAT.
  if (IsHex(text)) return false;
  return text.find_first_of(".eE") != std::string_view::npos;
}

std::optional<double> ParseFloat(std::string_view text) {
  if (std::optional<double> special = SpecialFloat(text)) return special;
  // A decimal number: digits with at most one point and an optional exponent, at least one digit
  // before the exponent ("3." and ".5" are numbers, "." and "e3" are not).
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // ptr != end refuses trailing characters, as in "1.5x", and ec reports a number too large for a
  // double, as in "1e999". The isfinite test refuses spellings that from_chars accepts by itself,
  // such as "nan(e)", so the only special values are those SpecialFloat knows.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// One number of an argument, an array's element or a whole INTEGER or FLOAT.
SimResult<BasicValue> ParseNumber(std::string_view text) {
  BasicValue out;
  if (LooksFloat(text)) {
    std::optional<double> v = ParseFloat(text);
    if (!v) return UsageError("'" + std::string(text) + "' is not a number (or is beyond a FLOAT's range)");
    out.type = BasicType::Float;
    out.number = *v;
    return out;
  }
  std::optional<std::int64_t> v = ParseInteger(text);
  if (!v) return UsageError("'" + std::string(text) + "' is not a number (or is beyond an INTEGER's 64 bits)");
  // The type needs no assignment, since a new BasicValue is an Integer.
  out.integer = *v;
  return out;
}

// Gives -1 for a character that is no hexadecimal digit; ParseString tests for that before it
// combines two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

SimResult<BasicValue> ParseString(std::string_view inner) {
  std::string bytes;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // An escaped quote does not get here, because the escape branch below steps over the character
    // after the backslash.
    if (c == '"') return UsageError("a '\"' inside a string needs a backslash before it");
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (i + 1 >= inner.size()) return UsageError("the string ends in a lone backslash");
    const char e = inner[++i];
    if (e == '"' || e == '\\') {
      bytes += e;
    } else if (e == 'x' && i + 2 < inner.size() && HexDigit(inner[i + 1]) >= 0 && HexDigit(inner[i + 2]) >= 0) {
      // i stands on the 'x', so the digits are at i + 1 and i + 2: \x41 gives 4 * 16 + 1 = 65, the
      // letter A. With fewer than two digits, as in \x4, the condition fails and the escape is
      // reported as unknown.
      bytes += static_cast<char>(HexDigit(inner[i + 1]) * 16 + HexDigit(inner[i + 2]));
      i += 2;
    } else {
      return UsageError(std::string("unknown escape \\") + e + " in a string (\\\", \\\\ and \\xHH are known)");
    }
  }
  // Counts the decoded bytes, not the characters typed: \x41 is one byte. 255 is also the largest
  // number the length byte can hold.
  if (bytes.size() > kMaxStringBytes)
    return UsageError("a BASIC string holds at most 255 bytes, this one has " + std::to_string(bytes.size()));
  BasicValue out;
  out.type = BasicType::String;
  out.text = std::move(bytes);
  return out;
}

// Splits at the commas and parses each piece as a number of its own. Spaces are not skipped, so
// "1, 2" fails at its second element.
SimResult<BasicValue> ParseArray(std::string_view inner) {
  std::vector<BasicValue> elements;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inner.find(',', start);
    const std::string_view element = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Also catches "[]" and a trailing comma: find then reports no further comma and the last
    // piece is empty. An array that parses therefore has at least one element.
    if (element.empty()) return UsageError("an array needs a number between its commas and brackets");
    SimResult<BasicValue> v = ParseNumber(element);
    if (!v) return cfconv::Unexpected(std::move(v.error()));
    elements.push_back(std::move(*v));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The array's type is known only once all elements are read, since a single FLOAT makes the
  // whole array FLOAT: [1,2.5] becomes 1.0 and 2.5. An INTEGER beyond 2^53 can lose its low digits
  // in that conversion.
  bool isFloat = false;
  for (const BasicValue& v : elements) isFloat = isFloat || v.type == BasicType::Float;
  BasicValue out;
  out.type = isFloat ? BasicType::FloatArray : BasicType::IntegerArray;
  for (const BasicValue& v : elements) {
    if (isFloat) {
      out.numbers.push_back(v.type == BasicType::Float ? v.number : static_cast<double>(v.integer));
    } else {
      out.integers.push_back(v.integer);
    }
  }
  return out;
}

// Copies the value in the host's byte order, so the little-endian layout in RAM relies on a
// little-endian host. Read below relies on the same.
template <typename T>
void Append(std::vector<std::uint8_t>& bytes, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// A value that does not lie wholly inside bytes reads as zero, so a short or empty span gives
// zeros instead of a read past its end. ReadBackArguments counts on this when a buffer is outside
// its RAM.
template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value{};
  if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

void AppendFloat(std::vector<std::uint8_t>& bytes, double number, FloatFormat format) {
  if (format == FloatFormat::Single) {
    Append(bytes, static_cast<float>(number));
  } else {
    Append(bytes, number);
  }
}

double ReadFloat(std::span<const std::uint8_t> bytes, std::size_t at, FloatFormat format) {
  if (format == FloatFormat::Single) return Read<float>(bytes, at);
  return Read<double>(bytes, at);
}

// Must agree with the widths AppendFloat writes, because the decoder steps through an array by
// this size.
std::size_t FloatSize(FloatFormat format) { return format == FloatFormat::Single ? 4 : 8; }

}  // namespace

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  int base = 10;
  // Asks for more than two characters so that a digit follows the prefix. A lone "0x" stays
  // decimal and fails at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // from_chars takes no sign, prefix or space here, so "--5", "+5" and "0x-5" fail.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  // Read without its sign into an unsigned number, because the magnitude of the lowest value,
  // 2^63, does not fit in an int64_t.
  std::uint64_t magnitude = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
  // from_chars stops at the first character it cannot use, so ptr != end refuses "12a"; ec reports
  // a magnitude beyond 64 bits.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  // For -9223372036854775808 the magnitude is one above the largest int64_t, so it cannot be
  // converted first and negated after; the minimum is returned directly.
  if (magnitude == kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

// Four characters are the '-' and the three letters of inf or nan, in any case: "-INF" passes,
// "-5" and "inf" do not.
bool IsNegativeSpecialFloat(std::string_view word) {
  return word.size() == 4 && word.front() == '-' && SpecialFloat(word).has_value();
}

SimResult<BasicValue> ParseBasicValue(std::string_view text) {
  // A lone quote is both the first and the last character. The size test sends it to the error
  // below instead of taking two characters from a text of one; the bracket test works the same
  // way.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return ParseString(text.substr(1, text.size() - 2));
  if (!text.empty() && text.front() == '"') return UsageError("a string argument starts and ends with '\"'");
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return ParseArray(text.substr(1, text.size() - 2));
  if (!text.empty() && text.front() == '[') return UsageError("an array argument starts with '[' and ends with ']'");
  // Empty text ends here as well and is refused by ParseInteger as not a number.
  return ParseNumber(text);
}

bool RoundsToFloat(double number) {
  // Rounded to nearest, a value below FLT_MAX + half its ulp is FLT_MAX; the halfway value
  // itself rounds to the even neighbour, which is 2^128: an overflow.
  return !std::isfinite(number) || std::isfinite(static_cast<float>(number));
}

// Only overflow counts as not fitting: 0.1 loses digits as a 32-bit float and still passes, 1e39
// does not.
bool FitsFloatFormat(const BasicValue& value, FloatFormat format) {
  if (format == FloatFormat::Double) return true;
  const auto fits = [](double d) { return RoundsToFloat(d); };
  if (value.type == BasicType::Float) return fits(value.number);
  // numbers is empty for INTEGER, STRING and INTEGER array values, so they skip the loop and fit.
  for (double d : value.numbers) {
    if (!fits(d)) return false;
  }
  return true;
}

std::size_t BasicValueSize(const BasicValue& value, FloatFormat format) {
  switch (value.type) {
    case BasicType::Integer: return 8;
    case BasicType::Float: return FloatSize(format);
    // The whole buffer whatever the text's length, so a call has room to write a longer string in
    // place.
    case BasicType::String: return kStringBufferBytes;
    case BasicType::IntegerArray: return 8 * value.integers.size();
    case BasicType::FloatArray: return FloatSize(format) * value.numbers.size();
  }
  return 0;
}

std::vector<std::uint8_t> EncodeBasicValue(const BasicValue& value, FloatFormat format) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(BasicValueSize(value, format));
  switch (value.type) {
    case BasicType::Integer: Append(bytes, value.integer); break;
    case BasicType::Float: AppendFloat(bytes, value.number, format); break;
    case BasicType::String:
      // Needs a text of at most 255 bytes, which ParseString ensures; a length of 256 would wrap
      // to 0 in this byte.
      bytes.push_back(static_cast<std::uint8_t>(value.text.size()));
      bytes.insert(bytes.end(), value.text.begin(), value.text.end());
      // Zeros fill the rest of the buffer: "Hi" gives the byte 2, two letters and 253 zeros.
      bytes.resize(kStringBufferBytes, 0);
      break;
    case BasicType::IntegerArray:
      for (std::int64_t e : value.integers) Append(bytes, e);
      break;
    case BasicType::FloatArray:
      for (double e : value.numbers) AppendFloat(bytes, e, format);
      break;
  }
  return bytes;
}

// Takes only the type and the element count from like; the contents come from bytes. A call can
// thus change an array's elements but not how many are shown.
BasicValue DecodeBasicValue(const BasicValue& like, std::span<const std::uint8_t> bytes, FloatFormat format) {
  BasicValue v;
  v.type = like.type;
  switch (like.type) {
    case BasicType::Integer: v.integer = Read<std::int64_t>(bytes, 0); break;
    case BasicType::Float: v.number = ReadFloat(bytes, 0, format); break;
    case BasicType::String: {
      const std::size_t length = bytes.empty() ? 0 : bytes[0];
      // The length byte is whatever the call left there, so it is capped by the bytes present. In
      // a full 256-byte buffer 255 are available and the cap has no effect; an empty span gives an
      // empty text.
      const std::size_t available = bytes.empty() ? 0 : bytes.size() - 1;
      v.text.assign(reinterpret_cast<const char*>(bytes.data()) + (bytes.empty() ? 0 : 1),
                    length < available ? length : available);
      break;
    }
    case BasicType::IntegerArray:
      for (std::size_t i = 0; i < like.integers.size(); ++i) v.integers.push_back(Read<std::int64_t>(bytes, 8 * i));
      break;
    case BasicType::FloatArray:
      for (std::size_t i = 0; i < like.numbers.size(); ++i) v.numbers.push_back(ReadFloat(bytes, FloatSize(format) * i, format));
      break;
  }
  return v;
}

std::string FormatFloat(double number, FloatFormat format) {
  // A NaN compares false with everything, so its sign has to come from signbit, not from number <
  // 0.
  if (std::isnan(number)) return std::signbit(number) ? "-nan" : "nan";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  // Ample for the shortest form of a double, which takes at most 24 characters, so to_chars does
  // not run out of room. For Single the number is narrowed first: the float nearest 0.1 prints as
  // 0.1, while the same value printed as a double would be 0.10000000149011612.
  char buffer[64];
  // A value no float holds is shown as given, as the message that refuses it shows it.
  std::to_chars_result r = format == FloatFormat::Single && RoundsToFloat(number)
                               ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number))
                               : std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, r.ptr);
}

// Writes only escapes that ParseString reads, so the output can be given as an argument again. A
// newline byte becomes \x0A.
std::string QuoteBasicString(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    // A plain char may be negative for bytes from 0x80 up, which would break both the range test
    // and the index into kHex.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out + "\"";
}

std::string FormatBasicValue(const BasicValue& value, FloatFormat format) {
  std::string out;
  switch (value.type) {
    case BasicType::Integer: return std::to_string(value.integer);
    case BasicType::Float: return FormatFloat(value.number, format);
    case BasicType::String: return QuoteBasicString(value.text);
    case BasicType::IntegerArray:
      // An empty out marks the first element, which works because each number adds at least one
      // character.
      for (std::int64_t e : value.integers) out += (out.empty() ? "" : ",") + std::to_string(e);
      return "[" + out + "]";
    case BasicType::FloatArray:
      for (std::size_t i = 0; i < value.numbers.size(); ++i) out += (i ? "," : "") + FormatFloat(value.numbers[i], format);
      return "[" + out + "]";
  }
  return out;
}

const char* BasicTypeName(BasicType type) {
  switch (type) {
    case BasicType::Integer: return "INTEGER";
    case BasicType::Float: return "FLOAT";
    case BasicType::String: return "STRING";
    case BasicType::IntegerArray: return "INTEGER array";
    case BasicType::FloatArray: return "FLOAT array";
  }
  // Reached only by a value outside the enum. A new BasicType needs a case here and in the size,
  // encode, decode and format switches.
  return "";
}

}  // namespace cfsim

/*
 * Splits off the sign and 0x prefix, reads the digits as an unsigned magnitude, then range-checks
 * it and puts the sign back; rejected text gives nullopt.
 */
#include "engine/integer_text.h"

#include <charconv>
#include <limits>

namespace cfsim {

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  int base = 10;
  // A bare "0x" stays decimal and fails below, since the parse stops at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // from_chars takes no sign, prefix or space here, so "--5", "+5" and "0x-5" fail.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  std::uint64_t magnitude = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  // The magnitude 9223372036854775808 is one past the largest int64_t, so negating it after a cast
  // would overflow.
  if (magnitude == kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

}  // namespace cfsim

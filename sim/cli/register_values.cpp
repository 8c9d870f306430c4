/*
 * Reads text with one REGISTER=VALUE to a line into pairs of bytes, in the order of the lines, and
 * stops at the first line that doesn't fit with a Failure that carries its line number.
 */
#include "cli/register_values.h"

#include <optional>

#include "cli/cli_options.h"

namespace cfsim {

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
}  // namespace

SimResult<RegisterValues> ParseRegisterValues(std::string_view text) {
  RegisterValues values;
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack its newline; taking off all that is left then ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counts blank and comment lines too, so the number in an error matches the text.
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    std::optional<std::int64_t> reg, value;
    if (eq != std::string_view::npos) {
      reg = ParseInteger(Trim(line.substr(0, eq)));
      value = ParseInteger(Trim(line.substr(eq + 1)));
    }
    if (!reg || !value || *reg < 0 || *reg > 255 || *value < 0 || *value > 255) {
      return Failure("\"" + std::string(line) + "\" is not REGISTER=VALUE with both from 0 to 255", lineNo);
    }
    values.emplace_back(static_cast<std::uint8_t>(*reg), static_cast<std::uint8_t>(*value));
  }
  return values;
}

}  // namespace cfsim

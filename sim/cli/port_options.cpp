/*
 * Checks and stores the values of the options for port pins, RAM ranges and the stack. Pins are
 * read through ParsePin, or through ParsePins for a list, and both take the option's name so that
 * the message can show it. Each Apply function finishes its checks before it changes the
 * CommandLine, so a refused value leaves it as it was. A repeated --pin-level or --allow-ram adds
 * to its list; the other options replace what was set before.
 */
#include "cli/port_options.h"

#include <algorithm>

#include "cli/cli_options.h"

namespace cfsim {
namespace {

// "RB5" as a pin of the chip.
SimResult<PortPin> ParsePin(const std::string& option, const std::string& text) {
  std::optional<PortPin> pin = ParsePortPin(text);
  if (!pin) {
    return UsageError(option + ": '" + text +
                      "' is no port pin of the chip (RB0-RB15, RC12-RC15, RD0-RD11, RE0-RE7, RF0, RF1, RF3-RF6, RG2, "
                      "RG3, RG6-RG9)");
  }
  return *pin;
}

// The pins of a comma-separated list, each once.
SimResult<std::vector<PortPin>> ParsePins(const std::string& option, const std::string& text) {
  std::vector<PortPin> pins;
  for (std::size_t from = 0;;) {
    const std::size_t comma = text.find(',', from);
    // On the last piece comma is npos, and substr stops at the end of the text. A trailing comma
    // leaves an empty piece, which goes to ParsePin like the others.
    SimResult<PortPin> pin = ParsePin(option, text.substr(from, comma - from));
    if (!pin) return cfconv::Unexpected(std::move(pin.error()));
    if (std::find(pins.begin(), pins.end(), *pin) != pins.end()) return UsageError(option + ": " + PortPinName(*pin) + " twice");
    pins.push_back(*pin);
    if (comma == std::string::npos) return pins;
    from = comma + 1;
  }
}

}  // namespace

SimResult<> ApplyPinLevel(CommandLine& line, const std::string& value) {
  const std::size_t eq = value.find('=');
  const std::string level = eq == std::string::npos ? "" : value.substr(eq + 1);
  // A value without = leaves level empty and fails here, so eq is a real position when the pin is
  // cut out below.
  if (level != "0" && level != "1") return UsageError("--pin-level needs PIN=0 or PIN=1, not '" + value + "'");
  SimResult<PortPin> pin = ParsePin("--pin-level", value.substr(0, eq));
  if (!pin) return cfconv::Unexpected(std::move(pin.error()));
  for (const auto& [p, l] : line.pinLevels) {
    if (p == *pin) return UsageError("--pin-level: " + PortPinName(*pin) + " twice");
  }
  line.pinLevels.emplace_back(*pin, level == "1");
  return {};
}

SimResult<> ApplyPulses(CommandLine& line, const std::string& value) {
  SimResult<std::vector<PortPin>> pins = ParsePins("--pulses", value);
  if (!pins) return cfconv::Unexpected(std::move(pins.error()));
  line.pulsePins = std::move(*pins);
  return {};
}

SimResult<> ApplyI2cPins(CommandLine& line, const std::string& value) {
  SimResult<std::vector<PortPin>> pins = ParsePins("--i2c-pins", value);
  if (!pins) return cfconv::Unexpected(std::move(pins.error()));
  if (pins->size() != 2) return UsageError("--i2c-pins needs SCL,SDA, two port pins");
  // The order typed tells the lines apart, SCL first. ParsePins has already refused one pin for
  // both.
  line.i2cPins = std::pair{(*pins)[0], (*pins)[1]};
  return {};
}

// START may be a kseg0 (0x8...) or a kseg1 (0xA...) address; the range must lie in RAM.
SimResult<> ApplyAllowRam(CommandLine& line, const std::string& value) {
  auto bad = [&]() {
    return UsageError("--allow-ram needs START:LENGTH, a range of RAM (0x80000000 or 0xA0000000 to " +
                      std::to_string(kRamSize / 1024) + " KB above), not '" + value + "'");
  };
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) return bad();
  // Text that is no number becomes -1, which the tests below refuse like any negative number.
  const std::int64_t start = ParseInteger(value.substr(0, colon)).value_or(-1);
  const std::int64_t length = ParseInteger(value.substr(colon + 1)).value_or(-1);
  if (start < 0 || start > 0xFFFFFFFF || !InKseg01(static_cast<std::uint32_t>(start)) || length <= 0) return bad();
  const std::uint32_t physical = Physical(static_cast<std::uint32_t>(start));
  // The sum is made in 64 bits, so a huge length can't wrap around and pass; a range that ends
  // exactly at kRamSize is taken.
  if (std::uint64_t{physical} + static_cast<std::uint64_t>(length) > kRamSize) return bad();
  line.config.allowedRam.push_back(AddressRange{physical, static_cast<std::uint32_t>(length)});
  return {};
}

SimResult<> ApplyStack(CommandLine& line, const std::string& value) {
  std::optional<std::int64_t> n = ParseInteger(value);
  if (!n || *n < 64 || *n > kMaxStackBytes) {
    return UsageError("--stack needs a number of bytes from 64 to " + std::to_string(kMaxStackBytes));
  }
  line.config.stackBytes = static_cast<std::uint32_t>(*n);
  return {};
}

}  // namespace cfsim

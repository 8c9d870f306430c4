#include "cli/port_options.h"

#include <algorithm>

#include "cli/cli_options.h"

namespace cfsim {
namespace {

// "RB5", or the problem with it.
std::string ParsePin(const std::string& option, const std::string& text, PortPin* pin) {
  std::optional<PortPin> p = ParsePortPin(text);
  if (!p) {
    return option + ": '" + text +
           "' is no port pin of the chip (RB0-RB15, RC12-RC15, RD0-RD11, RE0-RE7, RF0, RF1, RF3-RF6, RG2, RG3, "
           "RG6-RG9)";
  }
  *pin = *p;
  return "";
}

// The pins of a comma-separated list.
std::string ParsePins(const std::string& option, const std::string& text, std::vector<PortPin>* pins) {
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    PortPin pin;
    if (std::string problem = ParsePin(option, text.substr(from, comma - from), &pin); !problem.empty()) return problem;
    if (std::find(pins->begin(), pins->end(), pin) != pins->end()) return option + ": " + PortPinName(pin) + " twice";
    pins->push_back(pin);
    if (comma == std::string::npos) return "";
    from = comma + 1;
  }
}

}  // namespace

std::string ApplyPinLevel(CommandLine& line, const std::string& value) {
  const std::size_t eq = value.find('=');
  const std::string level = eq == std::string::npos ? "" : value.substr(eq + 1);
  if (level != "0" && level != "1") return "--pin-level needs PIN=0 or PIN=1, not '" + value + "'";
  PortPin pin;
  if (std::string problem = ParsePin("--pin-level", value.substr(0, eq), &pin); !problem.empty()) return problem;
  for (auto& [p, l] : line.pinLevels) {
    if (p == pin) return "--pin-level: " + PortPinName(pin) + " twice";
  }
  line.pinLevels.emplace_back(pin, level == "1");
  return "";
}

std::string ApplyPulses(CommandLine& line, const std::string& value) {
  return ParsePins("--pulses", value, &line.pulsePins);
}

std::string ApplyI2cPins(CommandLine& line, const std::string& value) {
  std::vector<PortPin> pins;
  if (std::string problem = ParsePins("--i2c-pins", value, &pins); !problem.empty()) return problem;
  if (pins.size() != 2) return "--i2c-pins needs SCL,SDA, two port pins";
  line.i2cPins = std::pair{pins[0], pins[1]};
  return "";
}

// START may be a kseg0 (0x8...) or a kseg1 (0xA...) address; the range must lie in RAM.
std::string ApplyAllowRam(CommandLine& line, const std::string& value) {
  const std::string problem = "--allow-ram needs START:LENGTH, a range of RAM (0x80000000 or 0xA0000000 to " +
                              std::to_string(kRamSize / 1024) + " KB above), not '" + value + "'";
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) return problem;
  const std::int64_t start = ParseInteger(value.substr(0, colon)).value_or(-1);
  const std::int64_t length = ParseInteger(value.substr(colon + 1)).value_or(-1);
  if (start < 0 || start > 0xFFFFFFFF || !InKseg01(static_cast<std::uint32_t>(start)) || length <= 0) return problem;
  const std::uint32_t physical = Physical(static_cast<std::uint32_t>(start));
  if (std::uint64_t{physical} + static_cast<std::uint64_t>(length) > kRamSize) return problem;
  line.config.allowedRam.push_back(AddressRange{physical, static_cast<std::uint32_t>(length)});
  return "";
}

std::string ApplyStack(CommandLine& line, const std::string& value) {
  std::optional<std::int64_t> n = ParseInteger(value);
  if (!n || *n < 64 || *n > kMaxStackBytes) {
    return "--stack needs a number of bytes from 64 to " + std::to_string(kMaxStackBytes);
  }
  line.config.stackBytes = static_cast<std::uint32_t>(*n);
  return "";
}

}  // namespace cfsim

// Helpers shared by the toolkit's numeric tests: seeds and counts from the environment, bit
// patterns in hex for their reports.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace toolkittest {

// The number the environment variable holds (decimal or 0x), or fallback when it is unset or empty.
inline std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

inline std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIX64, v);
  return text;
}

}  // namespace toolkittest

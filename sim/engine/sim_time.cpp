/*
 * Formats picosecond counts as text, durations in a unit that suits their size and points in time
 * in microseconds.
 */
#include "engine/sim_time.h"

#include <cstdio>

namespace cfsim {

std::string FormatDuration(std::uint64_t ps) {
  char buf[48];
  // The unit is chosen before rounding, so 999'999'999 ps prints as 1000.000 us, not 1.000 ms.
  if (ps < 1'000'000) {
    std::snprintf(buf, sizeof buf, "%.3f ns", static_cast<double>(ps) / 1e3);
  } else if (ps < 1'000'000'000) {
    std::snprintf(buf, sizeof buf, "%.3f us", static_cast<double>(ps) / 1e6);
  } else if (ps < kPsPerSecond) {
    std::snprintf(buf, sizeof buf, "%.3f ms", static_cast<double>(ps) / 1e9);
  } else {
    std::snprintf(buf, sizeof buf, "%.6f s", static_cast<double>(ps) / 1e12);
  }
  return buf;
}

std::string FormatTime(std::uint64_t ps) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f us", static_cast<double>(ps) / 1e6);
  return buf;
}

}  // namespace cfsim

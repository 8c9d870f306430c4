// Simulated time: picoseconds since the machine was made, derived from counted CPU cycles.
#pragma once

#include <cstdint>
#include <string>

namespace cfsim {

constexpr std::uint64_t kPsPerSecond = 1'000'000'000'000ULL;

inline std::uint64_t CyclesToPs(std::uint64_t cycles, std::uint32_t hz) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(cycles) * kPsPerSecond / hz);
}
inline std::uint64_t PsToCycles(std::uint64_t ps, std::uint32_t hz) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(ps) * hz / kPsPerSecond);
}

// "12.345 us" style, with the unit chosen by size.
std::string FormatDuration(std::uint64_t ps);
// A point in time: "t=12.345678 ms" style.
std::string FormatTime(std::uint64_t ps);

}  // namespace cfsim

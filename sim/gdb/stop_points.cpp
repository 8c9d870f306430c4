#include "gdb/stop_points.h"

#include <algorithm>

#include "devices/port_registers.h"
#include "engine/memory_map.h"

namespace cfsim::gdb {
namespace {

// LAT lies 16 bytes past PORT in each port's block.
constexpr std::uint32_t kPortToLat = 0x10;

bool Overlap(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
  return std::uint64_t{a} < std::uint64_t{b} + bLength && std::uint64_t{b} < std::uint64_t{a} + aLength;
}

// The port register a store changes besides the one it names: the register beside its CLR, SET
// or INV register (at +4, +8, +C of its 16 bytes), and LAT for a store to PORT (or its CLR, SET
// and INV), which goes to LAT. Its address, or 0 for none.
std::uint32_t ChangedPortRegister(std::uint32_t physical) {
  const std::uint32_t base = PortRegisters::kPhysicalBase;
  if (physical < base || physical >= base + PortRegisters::kSpan) return 0;
  const std::uint32_t named = physical & ~0xFu;
  const auto reg = PortRegisters::RegisterAt(named - base);
  if (reg && reg->second == PortRegister::Port) return named + kPortToLat;
  return (physical & 0xF) >= 4 ? named : 0;
}

}  // namespace

void StopPoints::AddBreakpoint(std::uint32_t address) {
  const std::uint32_t p = Physical(address);
  breaks_.insert(std::upper_bound(breaks_.begin(), breaks_.end(), p), p);
}

bool StopPoints::RemoveBreakpoint(std::uint32_t address) {
  auto it = std::lower_bound(breaks_.begin(), breaks_.end(), Physical(address));
  if (it == breaks_.end() || *it != Physical(address)) return false;
  breaks_.erase(it);
  return true;
}

bool StopPoints::BreakpointAt(std::uint32_t address) const {
  return std::binary_search(breaks_.begin(), breaks_.end(), Physical(address));
}

bool StopPoints::BreakpointIn(std::uint32_t low, std::uint32_t high) const {
  auto it = std::lower_bound(breaks_.begin(), breaks_.end(), Physical(low));
  return it != breaks_.end() && *it <= Physical(high);
}

void StopPoints::AddWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  watches_.push_back(Watch{kind, address, length});
}

bool StopPoints::RemoveWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->kind == kind && it->address == address && it->length == length) {
      watches_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<WatchHit> StopPoints::Hit(const Access& access) const {
  const std::uint32_t physical = Physical(access.address);
  const std::uint32_t changed = access.store ? ChangedPortRegister(physical) : 0;
  for (const Watch& w : watches_) {
    if (w.kind == WatchKind::Write && !access.store) continue;
    if (w.kind == WatchKind::Read && access.store) continue;
    const std::uint32_t watched = Physical(w.address);
    if (Overlap(watched, w.length, physical, access.size)) {
      return WatchHit{w.kind, w.address + (physical > watched ? physical - watched : 0)};
    }
    if (changed != 0 && Overlap(watched, w.length, changed, 4)) {
      return WatchHit{w.kind, w.address + (changed > watched ? changed - watched : 0)};
    }
  }
  return std::nullopt;
}

void StopPoints::Clear() {
  breaks_.clear();
  watches_.clear();
}

}  // namespace cfsim::gdb

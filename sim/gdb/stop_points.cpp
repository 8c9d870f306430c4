#include "gdb/stop_points.h"

#include <algorithm>

#include "devices/port_registers.h"
#include "engine/memory_map.h"

namespace cfsim::gdb {
namespace {

bool Overlap(std::uint32_t a, std::uint32_t aLength, std::uint32_t b, std::uint32_t bLength) {
  return std::uint64_t{a} < std::uint64_t{b} + bLength && std::uint64_t{b} < std::uint64_t{a} + aLength;
}

// A store to the CLR, SET or INV register beside a port register (at +4, +8, +C of its 16
// bytes) changes the register itself: its address, or 0 for any other store.
std::uint32_t ChangedPortRegister(std::uint32_t physical) {
  const std::uint32_t base = PortRegisters::kPhysicalBase;
  if (physical < base || physical >= base + PortRegisters::kSpan || (physical & 0xF) < 4) return 0;
  return physical & ~0xFu;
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

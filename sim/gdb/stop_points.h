// The breakpoints and watchpoints gdb has put in (Z0-Z4), by physical address: kseg0 and kseg1
// reach the same memory. A watchpoint on a port register also sees stores to its CLR, SET and
// INV registers, which change it as a store to it would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cfsim::gdb {

enum class WatchKind { Write, Read, Access };

// One memory access an instruction is about to make.
struct Access {
  std::uint32_t address = 0;
  unsigned size = 0;
  bool store = false;
};

struct WatchHit {
  WatchKind kind = WatchKind::Write;
  std::uint32_t address = 0;  // inside the watched range, as gdb gave it
};

class StopPoints {
 public:
  void AddBreakpoint(std::uint32_t address);
  // False when there was none at address.
  bool RemoveBreakpoint(std::uint32_t address);
  bool BreakpointAt(std::uint32_t address) const;
  // Whether a breakpoint lies in [low, high].
  bool BreakpointIn(std::uint32_t low, std::uint32_t high) const;
  // Every breakpoint's physical address, in order (one twice when gdb put in two).
  const std::vector<std::uint32_t>& Breakpoints() const { return breaks_; }

  void AddWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  bool RemoveWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  bool HasWatchpoints() const { return !watches_.empty(); }
  // The watchpoint the access sets off, if any.
  std::optional<WatchHit> Hit(const Access& access) const;

  bool Empty() const { return breaks_.empty() && watches_.empty(); }
  void Clear();

 private:
  struct Watch {
    WatchKind kind;
    std::uint32_t address;
    std::uint32_t length;
  };
  std::vector<std::uint32_t> breaks_;  // physical, sorted; one entry per Z0/Z1
  std::vector<Watch> watches_;
};

}  // namespace cfsim::gdb

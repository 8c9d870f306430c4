/*
 * Translates each kind of fault into the signal gdb is sent and the exception code for CP0 Cause.
 */
#include "gdb/stop_reason.h"

namespace cfsim::gdb {

Signal SignalFor(FaultKind kind) {
  switch (kind) {
    case FaultKind::Access: return Signal::Segv;
    case FaultKind::Misaligned: return Signal::Bus;
    case FaultKind::IllegalWord: return Signal::Ill;
    case FaultKind::Break: return Signal::Trap;
    case FaultKind::Trap: return Signal::Trap;
    case FaultKind::Overflow: return Signal::Fpe;
    case FaultKind::Syscall: return Signal::Sys;
    case FaultKind::Limit: return Signal::Xcpu;
    case FaultKind::Stopped: return Signal::Kill;
  }
  // The switch has no default, so a compiler can warn about an unhandled kind; this line catches
  // values outside the enumeration.
  return Signal::Trap;
}

// Returns the bare code, not yet shifted to bit 2. The store flag matters only for misaligned
// accesses: 5 for a store, 4 for a load.
std::uint32_t CauseCodeFor(FaultKind kind, bool store) {
  switch (kind) {
    case FaultKind::Access: return 7;              // DBE, bus error on a data access
    case FaultKind::Misaligned: return store ? 5 : 4;  // AdES, AdEL
    case FaultKind::IllegalWord: return 10;        // RI
    case FaultKind::Break: return 9;               // Bp
    case FaultKind::Trap: return 13;               // Tr
    case FaultKind::Overflow: return 12;           // Ov
    case FaultKind::Syscall: return 8;             // Sys
    case FaultKind::Limit:
    case FaultKind::Stopped: return 0;
  }
  return 0;
}

}  // namespace cfsim::gdb

// Why a paused call stopped, as gdb hears it: the machine's events turned into signals (in
// gdb's own numbering) and into the CP0 Cause code the chip would have set, in this one place.
#pragma once

#include <cstdint>

#include "engine/debugger.h"

namespace cfsim::gdb {

enum class Signal : int {
  Int = 2,    // the user interrupted a running call
  Ill = 4,    // a word the chip cannot run
  Trap = 5,   // a breakpoint, a watchpoint, a step done; a break or trap instruction
  Fpe = 8,    // an overflow of a signed add or subtract
  Bus = 10,   // a misaligned access
  Segv = 11,  // memory that is not there or that the call may not use
  Sys = 12,   // a syscall
  Kill = 9,
  Xcpu = 24,  // the call's time limit or instruction budget
};

Signal SignalFor(FaultKind kind);

// The ExcCode field of Cause (bits 2-6) for the fault, the chip's name for it.
std::uint32_t CauseCodeFor(FaultKind kind, bool store);

}  // namespace cfsim::gdb

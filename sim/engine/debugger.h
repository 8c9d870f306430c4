// What a debugger attached to the machine hears and decides (cfsim --gdb). The machine calls it
// at a few points of a call; a call to it may take as long as the debugger likes (a user looking
// at registers), and simulated time stands still meanwhile.
#pragma once

#include <cstdint>
#include <string>

namespace cfsim {

class Machine;

// Why a call ended before it returned, as the machine saw it: which kind of event, not what a
// debugger calls it.
enum class FaultKind {
  Access,      // memory that is not there or that the call may not use (the memory guard)
  Misaligned,  // a load, store or fetch at an address that is no multiple of its size
  IllegalWord, // a word the chip cannot run: reserved, a coprocessor it lacks, a guarded word
  Break,       // a break or sdbbp instruction
  Trap,        // a conditional trap's condition held
  Overflow,    // a signed add or subtract overflowed
  Syscall,
  Limit,       // the time limit or the instruction budget of a call
  Stopped,     // the debugger ended the call
};

// The registers a debugger sees.
enum class CpuRegister { Lo = 32, Hi, Pc, Status };

class Debugger {
 public:
  virtual ~Debugger() = default;
  // The call's registers are set and its first instruction, at address, is next.
  virtual void CallStarting(Machine& machine, std::uint32_t address) = 0;
  // The instruction at pc is next (only while Machine::StopAtEveryInstruction is on).
  virtual void BeforeInstruction(Machine& machine, std::uint32_t pc) = 0;
  // Asked now and then while a call runs at full speed: true to be called before the next
  // instruction (an interrupt from the user).
  virtual bool WantsToStop(Machine& machine) = 0;
  // The call fails at the instruction at (the registers as they were before it ran) with text.
  virtual void Faulted(Machine& machine, FaultKind kind, std::uint32_t at, const std::string& text) = 0;
  // The call returned to the host: its result is in v0 and v1.
  virtual void Returned(Machine& machine) = 0;
  // Whether the machine may jump over the turns of a wait (on the core timer, or a poll of an
  // input) whose turn runs the code from lowest to highest: not while a turn would stop.
  virtual bool MaySkipWait(std::uint32_t lowest, std::uint32_t highest) = 0;
};

}  // namespace cfsim

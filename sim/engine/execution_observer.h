// What the machine tells an observer of the code it runs (cfsim --profile and --coverage): every
// word it charges to a call, block by block, as it counts instructions, so that the observer's
// counts add up to the machine's. The observer is called from the emulator's hooks: each call
// must be cheap.
#pragma once

#include <cstdint>
#include <span>

#include "engine/timer_wait.h"

namespace cfsim {

class ExecutionObserver {
 public:
  virtual ~ExecutionObserver() = default;
  // A call from the host starts; its first instruction is at address.
  virtual void CallStarted(std::uint32_t address) = 0;
  // The words from address on run (a translated block: the machine charges it as it starts).
  virtual void BlockRan(std::uint32_t address, std::uint32_t words) = 0;
  // Of the block charged last, the words from address on did not run after all (a fault in it,
  // a debugger's stop before them).
  virtual void BlockCut(std::uint32_t address, std::uint32_t words) = 0;
  // Cycles spent in no instruction (a host service's own time), at the block charged last.
  virtual void ExtraCycles(std::uint64_t cycles) = 0;
  // A wait jumped over: one turn, runs of words in the order they run (a host stub among them),
  // ran turns more times, instructions and cycles each.
  virtual void TurnsRepeated(std::span<const WordRun> turn, std::uint64_t turns, std::uint64_t instructions,
                             std::uint64_t cycles) = 0;
  // The call has ended, whether it returned or not.
  virtual void CallEnded() = 0;
};

}  // namespace cfsim

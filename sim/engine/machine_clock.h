// The machine's clock: CPU cycles counted per block the emulator runs (one an instruction, a
// host service at its cost), the simulated time they make at the CPU clock, the core timer's
// Count, and what the running call has used of its time limit.
#pragma once

#include <cstdint>

#include "engine/sim_time.h"

namespace cfsim {

class MachineClock {
 public:
  explicit MachineClock(std::uint32_t hz) : hz_(hz) {}

  std::uint32_t Hz() const { return hz_; }
  std::uint64_t Cycles() const { return cycles_; }
  std::uint64_t Instructions() const { return instructions_; }  // as the chip would run them
  // Of them, the turns of core-timer waits that were jumped over instead of run.
  std::uint64_t SkippedInstructions() const { return skipped_; }
  std::uint64_t PsAt(std::uint64_t cycle) const { return CyclesToPs(cycle, hz_); }
  std::uint64_t NowPs() const { return PsAt(cycles_); }

  // The emulator begins a block of size bytes at address: its instructions are charged whole,
  // at its start.
  void BeginBlock(std::uint64_t address, std::uint32_t size) {
    blockStart_ = cycles_;
    blockAddress_ = address;
    blockSize_ = size;
    Charge(size / 4);
  }
  std::uint64_t BlockAddress() const { return blockAddress_; }
  std::uint32_t BlockSize() const { return blockSize_; }
  bool InBlock(std::uint64_t address) const { return address >= blockAddress_ && address < blockAddress_ + blockSize_; }
  // The cycle at which the instruction at address of the running block runs.
  std::uint64_t CycleAt(std::uint64_t address) const { return blockStart_ + (address - blockAddress_) / 4; }
  // The block ended at the instruction at address, which ran: the instructions after it are
  // taken back. Their number, 0 when address is not in the block.
  std::uint64_t TakeBackAfter(std::uint64_t address) {
    if (!InBlock(address)) return 0;
    const std::uint64_t unrun = (blockAddress_ + blockSize_ - address) / 4 - 1;
    Uncharge(unrun);
    return unrun;
  }
  // The block ends before the instruction at address, which did not run: it and the ones after
  // it are taken back, and the block ends there. Their number, 0 when address is not in the block.
  std::uint64_t CutBlockAt(std::uint64_t address) {
    if (!InBlock(address)) return 0;
    const std::uint64_t unrun = (blockAddress_ + blockSize_ - address) / 4;
    Uncharge(unrun);
    blockSize_ = static_cast<std::uint32_t>(address - blockAddress_);
    return unrun;
  }

  // Instructions run outside any block the emulator reports (one a cycle).
  void Charge(std::uint64_t instructions) {
    cycles_ += instructions;
    instructions_ += instructions;
  }
  // Time that passes inside the running block (a host service's cost): what follows in the block
  // runs that much later.
  void Wait(std::uint64_t cycles) {
    cycles_ += cycles;
    blockStart_ += cycles;
  }
  // The turns of a wait jumped over inside the running block: their cycles and instructions.
  void SkipTurns(std::uint64_t cycles, std::uint64_t instructions) {
    Wait(cycles);
    instructions_ += instructions;
    skipped_ += instructions;
  }

  // The core timer's Count, which advances once every two cycles: value at cycle.
  void SetCount(std::uint32_t value, std::uint64_t cycle) {
    countBase_ = value;
    countCycle_ = cycle;
  }
  std::uint32_t CountBase() const { return countBase_; }
  std::uint64_t CountCycle() const { return countCycle_; }
  std::uint32_t CountAt(std::uint64_t cycle) const { return static_cast<std::uint32_t>(countBase_ + (cycle - countCycle_) / 2); }

  // A call starts now, with timeLimitPs of simulated time.
  void StartCall(std::uint64_t timeLimitPs) {
    callStartCycles_ = cycles_;
    callLimitCycles_ = PsToCycles(timeLimitPs, hz_);
    callStartInstructions_ = instructions_;
    callStartSkipped_ = skipped_;
  }
  bool PastTimeLimit() const { return cycles_ - callStartCycles_ > callLimitCycles_; }
  // The cycles the running call has left before its time limit; only while not past it.
  std::uint64_t CyclesLeft() const { return callLimitCycles_ - (cycles_ - callStartCycles_); }
  std::uint64_t CallInstructions() const { return instructions_ - callStartInstructions_; }
  // Of them, those the emulator ran (not in skipped waits): what the instruction budget counts.
  std::uint64_t CallInstructionsRun() const { return CallInstructions() - (skipped_ - callStartSkipped_); }

 private:
  void Uncharge(std::uint64_t instructions) {
    cycles_ -= instructions;
    instructions_ -= instructions;
  }

  std::uint32_t hz_;
  std::uint64_t cycles_ = 0;  // charged up to the end of the block being run
  std::uint64_t instructions_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t blockStart_ = 0;  // the cycle at which the running block began
  std::uint64_t blockAddress_ = 0;
  std::uint32_t blockSize_ = 0;
  std::uint32_t countBase_ = 0;  // Count was countBase_ at cycle countCycle_
  std::uint64_t countCycle_ = 0;
  std::uint64_t callStartCycles_ = 0;
  std::uint64_t callLimitCycles_ = 0;
  std::uint64_t callStartInstructions_ = 0;
  std::uint64_t callStartSkipped_ = 0;
};

}  // namespace cfsim

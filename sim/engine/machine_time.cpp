// The machine's time: CPU cycles counted per translated block, simulated time derived from them
// at the CPU clock, the limits of a call, and the waits on the core timer that are jumped over
// instead of run.
#include <algorithm>
#include <cstring>

#include "engine/fault_text.h"
#include "engine/machine.h"
#include "engine/sim_time.h"

namespace cfsim {

// The budget counts the instructions the emulator runs: the turns of a skipped wait cost no
// work, only time, which the time limit bounds.
bool Machine::CheckLimits(std::uint64_t address) {
  if (clock_.PastTimeLimit()) {
    ranOut_ = true;
    Fail("no return within the time limit of " + FormatDuration(config_.timeLimitPs) +
         " of simulated time (endless loop? --time-limit raises it), at " + Hex32(address),
         std::nullopt, FaultKind::Limit);
    return false;
  }
  if (clock_.CallInstructionsRun() > config_.maxInstructions) {
    ranOut_ = true;
    Fail("no return within " + std::to_string(config_.maxInstructions) +
         " instructions, the budget of a call (endless loop? --max-instructions raises it), at " + Hex32(address),
         std::nullopt, FaultKind::Limit);
    return false;
  }
  return true;
}

// The view covers the block of the running call, which no wait leaves.
void Machine::InitTimerLoopView() {
  loopView_.stubAddress = kStubBase;
  loopView_.stubCount = kSlotCount;
  loopView_.stubSize = kStubSize;
  loopView_.context = this;
  loopView_.reg = [](void* m, int r) { return static_cast<Machine*>(m)->ReadReg(r); };
  loopView_.load = [](void* m, std::uint32_t address, int size, std::uint32_t* value) {
    return static_cast<Machine*>(m)->ReadData(address, size, value);
  };
  loopView_.readService = [](void* m, std::uint32_t slot, std::int32_t a0) -> std::optional<std::int32_t> {
    if (slot != kSlotPinLevel) return std::nullopt;
    return static_cast<Machine*>(m)->board_.PeekLevel(a0);
  };
  loopView_.readRegister = [](void* m, std::uint32_t physical, unsigned size) {
    return static_cast<Machine*>(m)->board_.PeekRegister(physical, size);
  };
}

// Jumps over the turns of a timer wait that go round again, up to the first that leaves, the
// board's next event, the time limit or the instruction budget, whichever comes first. The
// turn at which it stops runs as usual.
void Machine::TrySkip(CountSite& site) {
  const std::uint64_t siteCycle = CycleAt(site.address);
  const std::uint64_t offset = siteCycle - clock_.CountCycle();
  const std::uint32_t countBase = clock_.CountBase();
  const auto x0 = static_cast<std::uint32_t>(countBase + offset / 2);
  TimerLoop* loop = AnalyzeTimerLoop(loopView_, site.address, site.reg, x0, &loop_) ? &loop_ : nullptr;
  if (loop && !CanRepeatInput(loop->input)) loop = nullptr;
  if (!loop) {  // not a wait this machine can skip: try again later, less often each time
    site.backoff = site.backoff == 0 ? 1 : (site.backoff < 4096 ? site.backoff * 2 : site.backoff);
    site.pause = site.backoff;
    return;
  }
  site.backoff = 0;
  if (debugger_ != nullptr && !debugger_->MaySkipWait(loop->lowest, loop->highest)) return;
  const bool reads = loop->input.kind != InputRead::Kind::None;
  const std::uint64_t period = loop->instructions + (loop->input.kind == InputRead::Kind::Pin ? config_.serviceCycles : 0);
  if (clock_.PastTimeLimit()) return;
  std::uint64_t turns = clock_.CyclesLeft() / period;
  turns = FirstLeavingTurn(*loop, countBase, offset, period, turns);
  // Every skipped read of an input comes before the board's next event.
  if (reads) turns = ReadsBeforeEvent(siteCycle + loop->input.index, period, turns);
  if (turns == 0) return;

  const auto xLast = static_cast<std::uint32_t>(countBase + (offset + (turns - 1) * period) / 2);
  for (int r = 1; r < 32; ++r) {
    if ((loop->written & (1u << r)) != 0) WriteReg(r, loop->registers[static_cast<std::size_t>(r)].At(xLast));
  }
  if (reads) RepeatInput(loop->input, turns, PsAt(siteCycle + (turns - 1) * period + loop->input.index));
  clock_.SkipTurns(turns * period, turns * loop->instructions);
  if (observer_ != nullptr)
    observer_->TurnsRepeated(std::span<const WordRun>(loop->path.data(), loop->pathRuns), turns, loop->instructions, period);
}

}  // namespace cfsim

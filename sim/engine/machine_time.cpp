// The machine's time: CPU cycles counted per translated block, simulated time derived from them
// at the CPU clock, the limits of a call, and the waits on the core timer that are jumped over
// instead of run.
#include <algorithm>
#include <cstring>

#include "engine/fault_text.h"
#include "engine/machine.h"
#include "engine/sim_time.h"

namespace cfsim {

std::uint64_t Machine::PsAt(std::uint64_t cycle) const { return CyclesToPs(cycle, hz_); }

std::uint64_t Machine::NowPs() const { return PsAt(cycles_); }

std::uint64_t Machine::CycleAt(std::uint64_t address) const { return blockStart_ + (address - blockAddress_) / 4; }

bool Machine::CheckLimits(std::uint64_t address) {
  if (cycles_ - callStartCycles_ > callLimitCycles_) {
    Fail("no return within the time limit of " + FormatDuration(config_.timeLimitPs) +
         " of simulated time (endless loop?), at " + Hex32(address), std::nullopt, FaultKind::Limit);
    return false;
  }
  if (instructions_ - callStartInstructions_ > config_.maxInstructions) {
    Fail("no return within " + std::to_string(config_.maxInstructions) +
         " instructions, the budget of a call (endless loop?), at " + Hex32(address), std::nullopt, FaultKind::Limit);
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
}

// Jumps over the turns of a timer wait that go round again, up to the first that leaves, the
// board's next event, the time limit or the instruction budget, whichever comes first. The
// turn at which it stops runs as usual.
void Machine::TrySkip(CountSite& site) {
  const std::uint64_t siteCycle = CycleAt(site.address);
  const std::uint64_t offset = siteCycle - countCycle_;
  const auto x0 = static_cast<std::uint32_t>(countBase_ + offset / 2);
  TimerLoop* loop = AnalyzeTimerLoop(loopView_, site.address, site.reg, x0, &loop_) ? &loop_ : nullptr;
  ServiceCall read;
  if (loop && loop->hasService) {
    read.service = HostService::PinLevel;
    read.args = {loop->servicePin, 0, 0};
    read.argCount = 1;
    read.hasResult = true;
    read.result = loop->serviceResult;
    if (!board_.CanRepeatLastRead(read)) loop = nullptr;
  }
  if (!loop) {  // not a wait this machine can skip: try again later, less often each time
    site.backoff = site.backoff == 0 ? 1 : (site.backoff < 4096 ? site.backoff * 2 : site.backoff);
    site.pause = site.backoff;
    return;
  }
  site.backoff = 0;
  if (debugger_ != nullptr && !debugger_->MaySkipWait(loop->lowest, loop->highest)) return;
  const std::uint64_t period = loop->instructions + (loop->hasService ? config_.serviceCycles : 0);
  const std::uint64_t used = cycles_ - callStartCycles_;
  const std::uint64_t usedInstructions = instructions_ - callStartInstructions_;
  if (used > callLimitCycles_ || usedInstructions > config_.maxInstructions) return;
  std::uint64_t turns = std::min((callLimitCycles_ - used) / period,
                                 (config_.maxInstructions - usedInstructions) / loop->instructions);
  turns = FirstLeavingTurn(*loop, countBase_, offset, period, turns);
  if (loop->hasService) {
    // Every skipped read comes before the board's next event.
    const std::uint64_t event = board_.NextEventPs();
    const std::uint64_t firstRead = siteCycle + loop->serviceIndex;
    std::uint64_t before = 0;
    if (event != UINT64_MAX && event > 0) {
      // The last cycle whose time is before the event.
      const unsigned __int128 scaled = static_cast<unsigned __int128>(event) * hz_;
      const auto span = static_cast<std::uint64_t>((scaled + kPsPerSecond - 1) / kPsPerSecond) - 1;
      const std::uint64_t lastCycle = span;
      before = lastCycle < firstRead ? 0 : (lastCycle - firstRead) / period + 1;
      while (before > 0 && PsAt(firstRead + (before - 1) * period) >= event) --before;
    } else if (event == UINT64_MAX) {
      before = turns;
    }
    turns = std::min(turns, before);
  }
  if (turns == 0) return;

  const auto xLast = static_cast<std::uint32_t>(countBase_ + (offset + (turns - 1) * period) / 2);
  for (int r = 1; r < 32; ++r) {
    if ((loop->written & (1u << r)) != 0) WriteReg(r, loop->registers[static_cast<std::size_t>(r)].At(xLast));
  }
  if (loop->hasService) {
    board_.RepeatLastRead(read, turns, PsAt(siteCycle + (turns - 1) * period + loop->serviceIndex));
  }
  cycles_ += turns * period;
  blockStart_ += turns * period;
  instructions_ += turns * loop->instructions;
  skippedInstructions_ += turns * loop->instructions;
}

}  // namespace cfsim

// The machine as a debugger sees it: its registers and memory while a call is paused, and the
// hooks that tell the debugger of instructions: one on every instruction for watchpoints and
// single steps, one per breakpoint otherwise, so that code between breakpoints runs at full
// speed.
//
// The emulator decides at translation which instructions call a hook, so a change of hooks only
// takes effect for code translated after it: the emulator is stopped before an instruction and
// started again there, with the translated code thrown away. That is clean only before an
// instruction no other hook has acted on (the stack's hook, which sees it again to the same
// effect, aside) and that is not in a delay slot (the pending jump would be lost), so the change
// waits for such an instruction, with the hook on every instruction still there meanwhile.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "engine/engine_hooks.h"
#include "engine/machine.h"
#include "engine/unicorn_registers.h"
#include "mips/decoder.h"

namespace cfsim {
namespace {

// Blocks run between two questions to the debugger whether to stop (an interrupt from the user
// arrives within a millisecond or so, at little cost to a run).
constexpr std::uint32_t kPollBlocks = 4096;

int UnicornRegister(int reg) {
  if (reg >= 0 && reg < 32) return kUnicornGpr[reg];
  switch (static_cast<CpuRegister>(reg)) {
    case CpuRegister::Lo: return UC_MIPS_REG_LO;
    case CpuRegister::Hi: return UC_MIPS_REG_HI;
    case CpuRegister::Pc: return UC_MIPS_REG_PC;
    case CpuRegister::Status: return UC_MIPS_REG_CP0_STATUS;
  }
  return UC_MIPS_REG_INVALID;
}

}  // namespace

namespace hooks {

void Instruction(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnInstruction(address);
}

void Breakpoint(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnBreakpoint(address);
}

}  // namespace hooks

std::uint32_t Machine::ReadCpu(int reg) const {
  std::uint32_t v = 0;
  const int id = UnicornRegister(reg);
  if (id != UC_MIPS_REG_INVALID) uc_reg_read(uc_, id, &v);
  return v;
}

void Machine::WriteCpu(int reg, std::uint32_t value) {
  if (reg == static_cast<int>(CpuRegister::Pc)) {
    ResumeAt(value);
    return;
  }
  const int id = UnicornRegister(reg);
  if (reg != 0 && id != UC_MIPS_REG_INVALID) uc_reg_write(uc_, id, &value);
}

void Machine::ResumeAt(std::uint32_t address) {
  if (!running_) {
    startPc_ = address;
  } else if (!failed_) {
    RestartAt(address, pausedPc_);
  }
}

void Machine::StopAtEveryInstruction(bool on) {
  instrumentWanted_ = on;
  WantInstrumentation();
}

// The breakpoints in the blocks' words, each a hook of its own; one that cannot be restarted at
// cleanly (in a delay slot, on a Count access, in a stub) needs the hook on every instruction.
void Machine::StopAt(const std::vector<std::uint32_t>& breakpoints) {
  breakWanted_.clear();
  breakNeedsEvery_ = false;
  for (std::uint32_t physical : breakpoints) {
    if (physical >= Physical(kStubBase) && physical < Physical(kStubBase) + kSlotCount * kStubSize) {
      breakNeedsEvery_ = true;
      continue;
    }
    if (physical < kFlashPhysical || physical >= kFlashPhysical + kFlashSize) continue;  // never run
    const std::uint32_t address = kFlashBase + (physical - kFlashPhysical);
    if (!BlockAt(address)) continue;
    if (!Restartable(address)) breakNeedsEvery_ = true;
    breakWanted_.push_back(address);
  }
  std::sort(breakWanted_.begin(), breakWanted_.end());
  breakWanted_.erase(std::unique(breakWanted_.begin(), breakWanted_.end()), breakWanted_.end());
  WantInstrumentation();
}

// Whether the emulator's hooks differ from those the debugger asks for: the hook on every
// instruction (which hears the breakpoints too), or one hook per breakpoint.
void Machine::WantInstrumentation() {
  const bool every = instrumentWanted_ || breakNeedsEvery_;
  bool same = every == instrumented_;
  if (same && !every) {
    same = breakHooks_.size() == breakWanted_.size();
    for (std::size_t i = 0; same && i < breakHooks_.size(); ++i) same = breakHooks_[i].first == breakWanted_[i];
  }
  if (same && every) same = breakHooks_.empty();
  hooksChanged_ = !same;
}

// Puts the hooks the debugger asks for in place of those there, while the emulator is not
// running; the code translated so far is thrown away, so that the next run of it is translated
// with the new ones.
void Machine::ApplyInstrumentation() {
  if (!hooksChanged_) return;
  hooksChanged_ = false;
  for (const auto& [address, hook] : breakHooks_) uc_hook_del(uc_, hook);
  breakHooks_.clear();
  const bool every = instrumentWanted_ || breakNeedsEvery_;
  if (every && !instrumented_) {
    uc_hook h = 0;
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::Instruction), this, 1, 0) == UC_ERR_OK) {
      instructionHook_ = h;
      instrumented_ = true;
    }
  } else if (!every && instrumented_) {
    uc_hook_del(uc_, instructionHook_);
    instrumented_ = false;
  }
  if (!every) {
    for (std::uint32_t address : breakWanted_) {
      uc_hook h = 0;
      if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::Breakpoint), this, address, address) ==
          UC_ERR_OK) {
        breakHooks_.emplace_back(address, h);
      }
    }
  }
  for (const BlockPlace& p : layout_.Places()) {
    if (p.end > p.start) uc_ctl_remove_cache(uc_, std::uint64_t{p.start}, std::uint64_t{p.end});
  }
  uc_ctl_remove_cache(uc_, std::uint64_t{kStubBase}, std::uint64_t{kStubBase + kSlotCount * kStubSize});
}

// At the start of a block, now and then: when the debugger wants to stop and the code runs
// without the hook on every instruction, the emulator stops before the block (nothing of it
// charged yet) and starts again there with the hook. True when it stopped.
bool Machine::PollDebugger(std::uint64_t blockAddress) {
  pollCountdown_ = kPollBlocks;
  const bool stop = debugger_->WantsToStop(*this);
  if (failed_) return true;  // the debugger went away and took the call with it
  if (!stop) return false;
  StopAtEveryInstruction(true);
  if (instrumented_) return false;
  RestartAt(static_cast<std::uint32_t>(blockAddress), static_cast<std::uint32_t>(blockAddress));
  return true;
}

// Before an instruction that no other hook has seen but the stack's (which sees it again to the
// same effect), outside a delay slot and outside the host's stubs (whose service runs at the
// start of their block).
bool Machine::Restartable(std::uint32_t pc) const {
  auto count = std::lower_bound(countSites_.begin(), countSites_.end(), pc,
                                [](const CountSite& c, std::uint32_t a) { return c.address < a; });
  if (count != countSites_.end() && count->address == pc) return false;
  if (pc >= kStubBase && pc < kStubBase + kSlotCount * kStubSize) return false;
  return !mips::MayHaveDelaySlot(OriginalWord(pc - 4));
}

// Stops the emulator before the instruction at from, to start again at pc; what the block
// from there on was charged is taken back, since it did not run.
void Machine::RestartAt(std::uint32_t pc, std::uint32_t from) {
  const std::uint64_t unrun = clock_.CutBlockAt(from);
  if (observer_ != nullptr && unrun > 0) observer_->BlockCut(from, static_cast<std::uint32_t>(unrun));
  restartSkip_ = false;
  restartPending_ = true;
  restartPc_ = pc;
  uc_emu_stop(uc_);
}

bool Machine::SkipAfterRestart(std::uint32_t pc) {
  if (!restartSkip_ || pc != restartSkipPc_) return false;
  restartSkip_ = false;
  return true;
}

// The debugger hears of the instruction at pc; when it asks for other hooks, the emulator starts
// again before it with them, and they do not tell of it a second time.
void Machine::TellDebugger(std::uint32_t pc) {
  pausedPc_ = pc;
  debugger_->BeforeInstruction(*this, pc);
  pausedPc_ = 0;
  if (!failed_ && !restartPending_ && hooksChanged_ && Restartable(pc)) {
    RestartAt(pc, pc);
    restartSkip_ = true;
    restartFresh_ = true;
    restartSkipPc_ = pc;
  }
}

void Machine::OnInstruction(std::uint64_t address) {
  const auto pc = static_cast<std::uint32_t>(address);
  if (failed_ || restartPending_ || debugger_ == nullptr || SkipAfterRestart(pc)) return;
  // Other hooks asked for: the first instruction that allows it starts again with them.
  if (hooksChanged_ && Restartable(pc)) {
    RestartAt(pc, pc);
    return;
  }
  TellDebugger(pc);
}

void Machine::OnBreakpoint(std::uint64_t address) {
  const auto pc = static_cast<std::uint32_t>(address);
  if (failed_ || restartPending_ || debugger_ == nullptr || instrumented_ || SkipAfterRestart(pc)) return;
  TellDebugger(pc);
}

// A call ended while paused before an instruction ran that instruction and the ones before it.
void Machine::EndCall(std::string text) {
  if (running_ && !failed_ && pausedPc_ != 0) {
    const std::uint64_t unrun = clock_.CutBlockAt(pausedPc_);
    if (observer_ != nullptr && unrun > 0) observer_->BlockCut(pausedPc_, static_cast<std::uint32_t>(unrun));
  }
  Fail(std::move(text), std::nullopt, FaultKind::Stopped);
}

std::uint64_t Machine::TimeBeforePs(std::uint32_t pc) const {
  if (running_ && clock_.InBlock(pc)) return PsAt(CycleAt(pc));
  return NowPs();
}

// One byte as the code would read it, where the chip has memory.
bool Machine::ReadByte(std::uint32_t address, std::uint8_t* byte) const {
  if (!InKseg01(address)) return false;
  const std::uint32_t physical = Physical(address);
  if (physical >= kRamPhysical && physical < kRamPhysical + kRamSize) {
    *byte = ram_[physical - kRamPhysical];
    return true;
  }
  const unsigned shift = (address & 3u) * 8;
  if (physical >= kFlashPhysical && physical < kFlashPhysical + kFlashSize) {
    const std::uint32_t kseg0 = kFlashBase + (physical - kFlashPhysical);
    if (BlockAt(kseg0 & ~3u)) {
      *byte = static_cast<std::uint8_t>(OriginalWord(kseg0 & ~3u) >> shift);
      return true;
    }
    if (physical - kFlashPhysical < kPageSize) {  // the host's table and the page around it
      *byte = flash_[physical - kFlashPhysical];
      return true;
    }
    // Other flash pages that hold part of a block.
    const std::uint32_t page = (physical - kFlashPhysical) / kPageSize;
    for (const BlockPlace& p : layout_.Places()) {
      if ((p.start - kFlashBase) / kPageSize <= page && (p.end - 1 - kFlashBase) / kPageSize >= page) {
        *byte = flash_[physical - kFlashPhysical];
        return true;
      }
    }
    return false;
  }
  // The return address of every call stands for the interpreter's own code, which cfsim does
  // not have: unreadable, so that a debugger takes it for the end of the stack instead of
  // searching for the start of a function there.
  if (physical >= Physical(kTrapAddress) && physical < Physical(kStubBase)) return false;
  if (physical >= kBootPhysical && physical < kBootPhysical + kBootSize) {
    *byte = static_cast<std::uint8_t>(OriginalWord(0xA0000000u | (physical & ~3u)) >> shift);
    return true;
  }
  if (const Device* device = board_.DeviceAt(physical); device == &board_.Ports()) {
    const std::optional<std::uint32_t> v =
        board_.Ports().ReadRegister((physical & ~3u) - PortRegisters::kPhysicalBase, 4);
    if (!v) return false;
    *byte = static_cast<std::uint8_t>(*v >> shift);
    return true;
  }
  return false;
}

bool Machine::ReadMemory(std::uint32_t address, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!ReadByte(address + static_cast<std::uint32_t>(i), &out[i])) return false;
  }
  return true;
}

// RAM and the words of the blocks (in the emulator's flash as well, with its translations of
// them thrown away) take any bytes; a device register an access of 1, 2 or 4 bytes at a multiple
// of its size, as the code would make it. Everything is checked before anything is written.
bool Machine::WriteMemory(std::uint64_t t, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (!InKseg01(address)) return false;
  const std::uint32_t physical = Physical(address);
  const std::uint64_t end = std::uint64_t{physical} + bytes.size();
  if (physical >= kRamPhysical && end <= kRamPhysical + kRamSize) {
    std::memcpy(&ram_[physical - kRamPhysical], bytes.data(), bytes.size());
    return true;
  }
  if (physical >= kFlashPhysical && end <= kFlashPhysical + kFlashSize) {
    const std::uint32_t first = kFlashBase + (physical - kFlashPhysical);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!BlockAt((first + static_cast<std::uint32_t>(i)) & ~3u)) return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint32_t a = first + static_cast<std::uint32_t>(i);
      const std::uint32_t at = a & ~3u;
      const std::uint32_t old = *layout_.WordAt(at);
      const unsigned shift = (a & 3u) * 8;
      const std::uint32_t word = (old & ~(0xFFu << shift)) | (std::uint32_t{bytes[i]} << shift);
      if (word == old) continue;
      layout_.SetWord(at, word);
      // A read of Count with a NOP in its place keeps it: its hook stays where it is.
      auto count = std::lower_bound(countSites_.begin(), countSites_.end(), at,
                                    [](const CountSite& c, std::uint32_t x) { return c.address < x; });
      const bool replaced = count != countSites_.end() && count->address == at && count->asNop;
      if (!replaced) std::memcpy(&flash_[at - kFlashBase], &word, 4);
    }
    if (uc_ != nullptr) uc_ctl_remove_cache(uc_, std::uint64_t{first & ~3u}, std::uint64_t{(first + bytes.size() + 3) & ~3u});
    return true;
  }
  const unsigned size = static_cast<unsigned>(bytes.size());
  if ((size == 1 || size == 2 || size == 4) && physical % size == 0 && board_.DeviceAt(physical) == &board_.Ports()) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), size);
    board_.Write(t, physical, size, value);
    return true;
  }
  return false;
}

}  // namespace cfsim

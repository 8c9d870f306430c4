// What the emulator calls back: the start of every translated block (the cycle count, the
// limits, the host services), the core timer's Count, exceptions, the host table's page and
// the devices' pages, and accesses where no memory is.
#include "engine/engine_hooks.h"

#include <algorithm>
#include <cstring>

#include "engine/fault_text.h"
#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {
namespace hooks {

void Block(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
  static_cast<Machine*>(user)->OnBlock(address, size);
}

void Count(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnCountAccess(address);
}

void Stop(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnStopSite(address);
}

void Exception(uc_engine*, std::uint32_t number, void* user) {
  static_cast<Machine*>(user)->OnException(number);
}

std::uint64_t TableRead(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  return static_cast<Machine*>(user)->OnTableRead(static_cast<std::uint32_t>(offset), size);
}

void TableWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t, void* user) {
  static_cast<Machine*>(user)->OnTableWrite(static_cast<std::uint32_t>(offset));
}

bool BadMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  return static_cast<Machine*>(user)->OnBadMemory(static_cast<int>(type), address, size);
}

std::uint64_t DeviceRead(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  auto* page = static_cast<Machine::DevicePage*>(user);
  return page->machine->OnDeviceRead(page->physical + static_cast<std::uint32_t>(offset), size);
}
void DeviceWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
  auto* page = static_cast<Machine::DevicePage*>(user);
  page->machine->OnDeviceWrite(page->physical + static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
}

}  // namespace hooks

// Every hook in place before the first instruction is translated.
SimResult<> Machine::InstallHooks() {
  auto fail = [](std::string text) -> SimResult<> { return Failure(std::move(text)); };
  uc_hook h;
  // Host services run from the block hook: each stub is a block of its own.
  if (uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(hooks::Block), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(hooks::Exception), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(hooks::BadMemory), this, 1, 0) != UC_ERR_OK) {
    return fail("cannot install the emulator's hooks");
  }
  for (std::uint32_t site : stackSites_) {
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::Stack), this, site, site) != UC_ERR_OK) {
      return fail("cannot install the stack hooks");
    }
  }
  for (const CountSite& site : countSites_) {
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::Count), this, site.address, site.address) !=
        UC_ERR_OK) {
      return fail("cannot install the core timer hooks");
    }
  }
  for (std::uint32_t site : stopSites_) {
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(hooks::Stop), this, site, site) != UC_ERR_OK) {
      return fail("cannot install the hooks of the words the chip cannot run");
    }
  }
  // The emulation ends at the calls' return address, as uc_emu_start is told, and before each
  // jump whose delay slot the emulator cannot translate (see FinishRun).
  if (!untranslatable_.empty()) {
    std::vector<std::uint64_t> exits{kTrapAddress};
    exits.insert(exits.end(), untranslatable_.begin(), untranslatable_.end());
    if (uc_ctl_exits_enable(uc_) != UC_ERR_OK || uc_ctl_set_exits(uc_, exits.data(), exits.size()) != UC_ERR_OK)
      return fail("cannot set where the emulation ends");
  }
  return {};
}

void Machine::OnBlock(std::uint64_t address, std::uint32_t size) {
  SettleCountRead();
  if (failed_) return;
  if (restartSkip_) {  // the skip holds for the block a restart began with
    if (restartFresh_) restartFresh_ = false;
    else restartSkip_ = false;
  }
  if (debugger_ != nullptr && --pollCountdown_ == 0 && PollDebugger(address)) return;
  const std::uint64_t lastAddress = clock_.BlockAddress();
  const std::uint32_t lastSize = clock_.BlockSize();
  clock_.BeginBlock(address, size);
  accessFrom_ = static_cast<std::uint32_t>(address);
  const std::uint64_t n = size / 4;
  if (observer_ != nullptr) observer_->BlockRan(static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(n));
  const bool inCallBlock = address >= layout_.Places()[callBlock_].start && address < layout_.Places()[callBlock_].end;
  const bool inStubs = address >= kStubBase && address < kStubBase + kSlotCount * kStubSize;
  if (!inCallBlock && !inStubs) {
    const std::optional<std::uint32_t> jump = JumpEnding(lastAddress, lastSize);
    Fail(ExecutionLeftText(address, jump), jump);
    return;
  }
  if (!CheckLimits(address)) return;
  if (inStubs) {
    if ((address - kStubBase) % kStubSize != 0) {
      Fail("execution went to " + Hex32(address) + ", into the middle of a host service stub");
      return;
    }
    OnService(address);
  }
}

void Machine::OnCountAccess(std::uint64_t address) {
  // Sites are in address order, as the blocks are.
  auto it = std::lower_bound(countSites_.begin(), countSites_.end(), address,
                             [](const CountSite& c, std::uint64_t a) { return c.address < a; });
  if (it == countSites_.end() || it->address != address) return;
  CountSite& site = *it;
  SettleCountRead();
  // Once the call has failed, the rest of the emulator's block may still run: it changes nothing.
  if (failed_) return;
  if (site.write) {
    clock_.SetCount(ReadReg(site.reg), CycleAt(address));
    return;
  }
  // Any read may start a wait; a site whose reads are not one is tried less and less often. A
  // read's first run, which ends the emulator's block there (see below), runs as it is: a skip
  // starts at a read whose block runs on past it, as without skipping.
  const bool inCallBlock = site.address >= layout_.Places()[callBlock_].start && site.address < layout_.Places()[callBlock_].end;
  if (config_.skipWaits && inCallBlock && site.asNop) {
    if (site.pause > 0) {
      --site.pause;
    } else {
      TrySkip(site);
    }
  }
  const std::uint64_t now = CycleAt(address);
  const std::uint32_t count = clock_.CountAt(now);
  if (site.asNop) {
    WriteReg(site.reg, count);
    return;
  }
  // A read that did not look like code (CodeWords) has kept the listing's word, which runs
  // after this hook, once: it reads the emulator's Count and ends the emulator's block (the next
  // block's start puts the value in its place). A NOP takes its place from now on: a word that
  // runs is code, and a word never run keeps the listing's value for reads of it as data.
  countResult_ = CountResult{true, site.reg, count};
  site.asNop = true;
  std::memset(&flash_[site.address - kFlashBase], 0, 4);
  uc_ctl_remove_cache(uc_, site.address, site.address + 4);
}

// The Count of the read that ran last into its register, when its own word has written it.
void Machine::SettleCountRead() {
  if (!countResult_.pending) return;
  countResult_.pending = false;
  WriteReg(countResult_.reg, countResult_.value);
}

// After the emulation has ended: the Count of a read in the delay slot of the return, and the
// end before a jr or jalr whose delay slot holds a COP1 branch. The chip runs the jump and
// raises Coprocessor Unusable in its delay slot: the call fails there.
void Machine::FinishRun() {
  SettleCountRead();
  if (failed_ || untranslatable_.empty()) return;
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  if (pc == kTrapAddress) return;
  // The end cuts the emulator's block short before the jump, and the PC then shows where that
  // block began; a block that would have begun with the jump never began.
  auto listed = [&](std::uint32_t a) { return std::binary_search(untranslatable_.begin(), untranslatable_.end(), a); };
  const std::uint32_t jump = listed(pc) ? pc : static_cast<std::uint32_t>(clock_.BlockAddress() + clock_.BlockSize());
  if (!listed(jump)) return;
  clock_.Charge(2);  // the jump and its delay slot
  if (observer_ != nullptr) observer_->BlockRan(jump, 2);
  Fail(GuardText(OriginalWord(jump + 4)) + ", " + InstructionAt(jump + 4), jump + 4, FaultKind::IllegalWord);
}

// A word the emulator would run other than the chip does stops the call before it runs (in a
// delay slot, after it has run, which changes nothing that the failed call keeps).
void Machine::OnStopSite(std::uint64_t address) {
  if (failed_) return;
  const auto at = static_cast<std::uint32_t>(address);
  Fail(GuardText(OriginalWord(at)) + ", " + InstructionAt(at), at, FaultKind::IllegalWord);
}

void Machine::OnService(std::uint64_t address) {
  const std::uint32_t slot = static_cast<std::uint32_t>((address - kStubBase) / kStubSize) * 4;
  const std::uint64_t now = CycleAt(address);
  const std::uint64_t t = PsAt(now);
  int ids[3] = {UC_MIPS_REG_A0, UC_MIPS_REG_A1, UC_MIPS_REG_A2};
  std::int32_t a[3] = {};
  void* values[3] = {&a[0], &a[1], &a[2]};
  uc_reg_read_batch(uc_, ids, values, 3);
  const std::int32_t a0 = a[0], a1 = a[1], a2 = a[2];
  board_.SetWiring(t, OptionByte(kOptionLcdCd), OptionByte(kOptionLcdReset));
  // The service was called by the jalr two words before where it returns to.
  board_.SetNoteSite(ReadReg(31) - 8);
  ServiceCall call;
  call.timePs = t;
  switch (slot) {
    case kSlotPinSetup:
      call.service = HostService::PinSetup;
      call.args = {a0, a1, a2};
      call.argCount = 3;
      board_.PinSetup(t, a0, a1, a2);
      break;
    case kSlotPinDrive:
      call.service = HostService::PinDrive;
      call.args = {a0, a1, 0};
      call.argCount = 2;
      board_.PinDrive(t, a0, a1);
      break;
    case kSlotPinLevel: {
      call.service = HostService::PinLevel;
      call.args = {a0, 0, 0};
      call.argCount = 1;
      call.hasResult = true;
      call.result = board_.PinLevel(t, a0);
      board_.RecordService(call);
      // A poll is analysed with the registers as the code left them for the call.
      const std::uint32_t ra = ReadReg(31);
      if (config_.skipWaits && BlockAt(ra) == callBlock_) TryPoll(static_cast<std::uint32_t>(address), ra, ra - 8, now);
      WriteReg(2, static_cast<std::uint32_t>(call.result));
      clock_.Wait(config_.serviceCycles);
      if (observer_ != nullptr) observer_->ExtraCycles(config_.serviceCycles);
      return;
    }
    default:
      board_.SetNoteSite(std::nullopt);
      Fail("called host table slot " + SlotName(slot) + " (" + Hex32(kFlashBase + slot) +
           "), which this host does not provide");
      return;
  }
  board_.SetNoteSite(std::nullopt);
  board_.RecordService(call);
  clock_.Wait(config_.serviceCycles);
  if (observer_ != nullptr) observer_->ExtraCycles(config_.serviceCycles);
}

std::uint64_t Machine::OnTableRead(std::uint32_t offset, unsigned size) {
  if (ProvidedSlot(offset, size)) {
    std::uint32_t v = 0;
    std::memcpy(&v, &flash_[offset], size);
    return v;
  }
  if (!failed_) {
    const std::uint32_t address = kFlashBase + offset;
    const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
      if (i.kind != mips::Kind::Load) return false;
      return (EffectiveAddress(i) & 0x1FFFFFFF) == (address & 0x1FFFFFFF);
    });
    Fail(MemoryFault(mips::Decode(OriginalWord(at), at), EffectiveAddress(mips::Decode(OriginalWord(at), at)), false) +
             ", " + InstructionAt(at),
         at);
  }
  return 0;
}

void Machine::OnTableWrite(std::uint32_t offset) {
  if (failed_) return;
  const std::uint32_t address = kFlashBase + offset;
  const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
    return i.kind == mips::Kind::Store && (EffectiveAddress(i) & 0x1FFFFFFF) == (address & 0x1FFFFFFF);
  });
  Fail(MemoryFault(mips::Decode(OriginalWord(at), at), address, true) + ", " + InstructionAt(at), at);
}

bool Machine::OnBadMemory(int type, std::uint64_t address, int) {
  if (failed_) return false;
  if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
    const std::optional<std::uint32_t> jump = JumpEnding(clock_.BlockAddress(), clock_.BlockSize());
    Fail(ExecutionLeftText(address, jump), jump);
    return false;
  }
  const bool store = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const auto a = static_cast<std::uint32_t>(address);
  const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
    return (store ? i.kind == mips::Kind::Store : i.kind == mips::Kind::Load) && EffectiveAddress(i) == a;
  });
  Fail(MemoryFault(mips::Decode(OriginalWord(at), at), a, store) + ", " + InstructionAt(at), at);
  return false;
}

void Machine::OnException(std::uint32_t number) {
  std::uint32_t at = 0;
  std::string text = ExceptionText(number, &at);
  FaultKind kind = FaultKind::IllegalWord;
  switch (number) {
    case 12: case 13: kind = FaultKind::Misaligned; break;
    case 26: case 27: case 28: kind = FaultKind::Access; break;
    case 16: case 18:
      kind = std::binary_search(guardSites_.begin(), guardSites_.end(), at) ? FaultKind::IllegalWord : FaultKind::Break;
      break;
    case 17: kind = FaultKind::Syscall; break;
    case 21: kind = FaultKind::Overflow; break;
    case 22: kind = FaultKind::Trap; break;
    default: break;
  }
  Fail(std::move(text), at, kind);
}

// The instruction of the block being run that makes the access: a load or a store whose
// address reaches physical.
// The load or store of the running block that reaches physical. Accesses come in program order,
// so the search starts after the one found last in this run of the block: two stores to one
// register in a block (LATBSET, LATBCLR, LATBSET) each get their own time.
std::uint32_t Machine::AccessingInstruction(bool store, std::uint32_t physical) {
  auto matches = [&](const mips::Instruction& i) {
    return (store ? i.kind == mips::Kind::Store : i.kind == mips::Kind::Load) && Physical(EffectiveAddress(i)) == physical;
  };
  const auto start = static_cast<std::uint32_t>(clock_.BlockAddress());
  for (std::uint32_t a = std::max(accessFrom_, start); a < start + clock_.BlockSize(); a += 4) {
    if (matches(mips::Decode(OriginalWord(a), a))) {
      accessFrom_ = a + 4;
      return a;
    }
  }
  const std::uint32_t at = FaultingInstruction(matches);
  accessFrom_ = at + 4;
  return at;
}

// A device register read or written at the time of the instruction that does it; a part of a
// device's page that no device claims is no memory.
std::uint64_t Machine::OnDeviceRead(std::uint32_t physical, unsigned size) {
  if (failed_) return 0;
  const std::uint32_t at = AccessingInstruction(false, physical);
  if (board_.DeviceAt(physical) == nullptr) {
    const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
    Fail(MemoryFault(ins, ins.memory ? EffectiveAddress(ins) : physical, false) + ", " + InstructionAt(at), at);
    return 0;
  }
  const std::uint64_t readCycle = CycleAt(at);
  const std::uint32_t value = board_.Read(PsAt(readCycle), physical, size);
  TakePinFindings(at);
  if (BlockAt(at) == callBlock_) {
    CheckDigitalRead(at, physical, size, value);
    if (config_.skipWaits && !failed_) TryPoll(at, at, at, readCycle);
  }
  return value;
}

void Machine::OnDeviceWrite(std::uint32_t physical, unsigned size, std::uint32_t value) {
  if (failed_) return;
  const std::uint32_t at = AccessingInstruction(true, physical);
  if (board_.DeviceAt(physical) == nullptr) {
    const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
    Fail(MemoryFault(ins, ins.memory ? EffectiveAddress(ins) : physical, true) + ", " + InstructionAt(at), at);
    return;
  }
  board_.SetNoteSite(at);
  board_.Write(PsAt(CycleAt(at)), physical, size, value);
  board_.SetNoteSite(std::nullopt);
  TakePinFindings(at);
}

}  // namespace cfsim

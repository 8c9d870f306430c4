#include "engine/memory_map.h"

#include <unicorn/unicorn.h>

#include <cstring>

#include "engine/code_words.h"
#include "engine/engine_hooks.h"
#include "engine/fault_text.h"
#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {

namespace {

// A COP1 branch (bc1f, bc1t and the MIPS-3D bc1any2 and bc1any4) in the delay slot of a jr or
// jalr, which the emulator's translator aborts on (its other delay slots it refuses cleanly).
bool UntranslatablePair(std::uint32_t before, std::uint32_t word) {
  const bool jumpRegister = mips::field::Opcode(before) == 0 &&
                            (mips::field::Function(before) == 8 || mips::field::Function(before) == 9);
  const bool cop1Branch = mips::field::Opcode(word) == 0x11 && mips::field::Rs(word) >= 8 && mips::field::Rs(word) <= 10;
  return jumpRegister && cop1Branch;
}

}  // namespace

// Flash and RAM are buffers of the machine, which the emulator maps and the hooks read directly:
// erased flash everywhere, the host table at the start, the blocks at their places.
void Machine::LoadMemory() {
  flash_.assign(kFlashSize, 0xFF);
  ram_.assign(kRamSize, 0);
  auto putFlash = [&](std::uint32_t address, std::uint32_t w) { std::memcpy(&flash_[address - kFlashBase], &w, 4); };
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) putFlash(kFlashBase + slot * 4, kStubBase + slot * kStubSize);
  putFlash(kFlashBase + kSlotCpuClock, kCpuClockAddress);
  putFlash(kFlashBase + kSlotOptions, kOptionsAddress);
  // Memory holds the listing's words, so that a read of any of them as data sees it; the words
  // the emulator must not run as they are get hooks (GuardText, core-timer accesses).
  for (std::size_t b = 0; b < layout_.Blocks().size(); ++b) {
    const std::vector<std::uint32_t>& words = layout_.Blocks()[b].words;
    const std::vector<bool> code = CodeWords(layout_.Blocks()[b]);
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::uint32_t w = words[i];
      const std::uint32_t address = layout_.Places()[b].start + static_cast<std::uint32_t>(i * 4);
      if (mips::Decode(w, address).writes == 29) stackSites_.push_back(address);
      if ((w & kCop0Mask) == kMfc0Count || (w & kCop0Mask) == kMtc0Count) {
        // The emulator's Count does not run and ignores writes: a hook on the address carries
        // each access out, also in a branch delay slot (see OnCountAccess). A read that is code
        // is a NOP from the start, which the emulator runs fastest.
        const bool write = (w & kCop0Mask) == kMtc0Count;
        countSites_.push_back(CountSite{address, write, static_cast<int>((w >> 16) & 31)});
        if (!write && code[i]) {
          countSites_.back().asNop = true;
          w = kNop;
        }
      } else if (!GuardText(w).empty()) {
        // Words the emulator must not run. A floating-point word raises Coprocessor Unusable
        // (the call leaves CU1 clear, as the chip has no FPU); a hook stops the call before any
        // other runs. The emulator cannot even translate a COP1 branch in the delay slot of a
        // jr or jalr: the emulation ends before that jump (see FinishRun).
        guardSites_.push_back(address);
        if (mips::Decode(w, address).kind != mips::Kind::Coprocessor1) stopSites_.push_back(address);
        if (i > 0 && UntranslatablePair(words[i - 1], w)) untranslatable_.push_back(address - 4);
      }
      putFlash(address, w);
    }
  }
  const std::uint32_t hz = clock_.Hz();
  std::memcpy(&ram_[kCpuClockAddress - kRamBase], &hz, 4);
  // The table's page answers through hooks, so that a read of a slot this host does not provide
  // stops there, when no block shares the page and the code may reach it other than by reading
  // provided slots at 0x9D000000 (hooked reads cost the emulator several times a plain read).
  tableChecked_ = layout_.Places().front().start >= kFlashBase + kPageSize && ReachesTableFreely();
}


// The emulator maps physical memory; kseg0 (0x9D..., 0x80...) and kseg1 (0xBD..., 0xA0...)
// addresses reach the same pages, so each region is mapped once. Only the flash pages that
// hold the host table or a block are mapped, so a read anywhere else in flash (an absolute
// address into the image) stops with an error.
SimResult<> Machine::MapMemory() {
  auto fail = [](std::string text) -> SimResult<> { return Failure(std::move(text)); };
  std::vector<bool> pageUsed(kFlashSize / kPageSize, false);
  for (const BlockPlace& p : layout_.Places()) {
    for (std::uint32_t a = p.start; a < p.end; a += 4) pageUsed[(a - kFlashBase) / kPageSize] = true;
  }
  if (tableChecked_) {
    if (uc_mmio_map(uc_, kFlashPhysical, kPageSize, hooks::TableRead, this, hooks::TableWrite, this) != UC_ERR_OK)
      return fail("cannot map the chip's memory");
  } else {
    pageUsed[0] = true;
  }
  for (std::uint32_t page = 0; page < pageUsed.size(); ++page) {
    if (pageUsed[page] && uc_mem_map_ptr(uc_, kFlashPhysical + page * kPageSize, kPageSize, UC_PROT_READ | UC_PROT_EXEC,
                                         &flash_[page * kPageSize]) != UC_ERR_OK) {
      return fail("cannot map the chip's memory");
    }
  }
  if (uc_mem_map(uc_, kBootPhysical, kBootSize, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK) {
    return fail("cannot map the chip's memory");
  }
  if (SimResult<> ram = MapRam(); !ram) return ram;
  std::vector<std::uint32_t> boot(kBootSize / 4, kErasedWord);
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2] = kJrRa;
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2 + 1] = kNop;
  }
  if (uc_mem_write(uc_, kTrapAddress, boot.data(), kBootSize) != UC_ERR_OK) return fail("cannot load the boot memory");
  devicePages_.clear();
  devicesMapped_ = 0;
  return MapDevices();
}

// The pages that hold the ranges of the board's devices added since the last time answer
// through hooks, which hand each access to the board; an access to a part of such a page that
// no device claims fails as an access where there is no memory.
SimResult<> Machine::MapDevices() {
  const auto& devices = board_.Devices();
  for (; devicesMapped_ < devices.size(); ++devicesMapped_) {
    const Device& device = *devices[devicesMapped_];
    for (const AddressRange& range : device.Ranges()) {
      if (range.size == 0) continue;
      const std::uint64_t first = range.start / kPageSize * std::uint64_t{kPageSize};
      for (std::uint64_t page = first; page < std::uint64_t{range.start} + range.size; page += kPageSize) {
        const auto physical = static_cast<std::uint32_t>(page);
        bool mapped = false;
        for (const DevicePage& p : devicePages_) mapped = mapped || p.physical == physical;
        if (mapped) continue;
        devicePages_.push_back(DevicePage{this, physical});
        DevicePage* user = &devicePages_.back();
        if (uc_mmio_map(uc_, physical, kPageSize, hooks::DeviceRead, user, hooks::DeviceWrite, user) != UC_ERR_OK) {
          devicePages_.pop_back();
          return Failure("cannot map the registers of " + device.Name() + " at " + Hex32(physical));
        }
      }
    }
  }
  return {};
}

bool Machine::InBlock(std::uint64_t address) const { return BlockAt(address).has_value(); }

// Reads that a turn of a timer wait may make: RAM, the block and the host table, aligned.
bool Machine::ReadData(std::uint32_t address, int size, std::uint32_t* value) const {
  if (address % static_cast<std::uint32_t>(size) != 0) return false;
  const std::uint32_t physical = address & 0x1FFFFFFF;
  const std::uint8_t* p = nullptr;
  if ((address >> 29) != 4 && (address >> 29) != 5) return false;  // kseg0 and kseg1 only
  if (physical >= kRamPhysical && physical + static_cast<std::uint32_t>(size) <= kRamPhysical + kRamSize) {
    p = &ram_[physical - kRamPhysical];
  } else if (physical >= kFlashPhysical && physical < kFlashPhysical + kPageSize && !BlockAt(physical - kFlashPhysical + kFlashBase)) {
    if (!ProvidedSlot(physical - kFlashPhysical, static_cast<std::uint32_t>(size))) return false;
    p = &flash_[physical - kFlashPhysical];
  } else if (InBlock((physical - kFlashPhysical) + kFlashBase) &&
             InBlock((physical - kFlashPhysical) + kFlashBase + static_cast<std::uint32_t>(size) - 1)) {
    p = &flash_[physical - kFlashPhysical];
  } else {
    return false;
  }
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(size));
  *value = v;
  return true;
}

// Whether some code may reach the table's page other than by loading a provided slot through a
// register that holds 0x9D000000 (or 0xBD000000) from a lui: a lui of it whose register is used
// any other way (an address computed from it, a store, a copy) before it is written again.
bool Machine::ReachesTableFreely() const {
  for (const ListingBlock& b : layout_.Blocks()) {
    for (std::size_t i = 0; i < b.words.size(); ++i) {
      const mips::Instruction lui = mips::Decode(b.words[i], 0);
      if (lui.mnemonic != "lui" || (lui.immediate != 0x9D00 && lui.immediate != 0xBD00) || lui.rt == 0) continue;
      for (std::size_t j = i + 1; j < b.words.size(); ++j) {
        const mips::Instruction d = mips::Decode(b.words[j], 0);
        const bool slotRead = d.kind == mips::Kind::Load && d.memory && d.memory->base == lui.rt &&
                              d.memory->offset >= 0 && ProvidedSlot(static_cast<std::uint32_t>(d.memory->offset), d.memory->size);
        // The fields that name source registers: none in j and jal, rs alone in REGIMM's (rt is its
        // sub-opcode: bal is rt 17).
        const std::uint32_t op = b.words[j] >> 26;
        const bool jump = d.kind == mips::Kind::Jump || d.kind == mips::Kind::JumpAndLink;
        const bool uses = !jump && (d.rs == lui.rt || (op != 1 && d.rt == lui.rt && d.writes != lui.rt));
        if (uses && !slotRead) return true;
        if (d.writes == lui.rt) break;
      }
    }
  }
  return false;
}

// The slots the host provides, each a word: a read must lie within one of them.
bool ProvidedSlot(std::uint32_t offset, std::uint32_t size) {
  for (std::uint32_t slot : {kSlotCpuClock, kSlotPinSetup, kSlotPinDrive, kSlotPinLevel, kSlotOptions}) {
    if (offset >= slot && offset + size <= slot + 4) return true;
  }
  return false;
}

}  // namespace cfsim

// What a failed call says: where execution went, which instruction faulted and why, in the
// words of the code's author ("at 0x9D030044 in wide_add: 8C880001 lw t0, 1(a0)").
#include "engine/fault_text.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {

std::string Hex32(std::uint64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string SlotName(std::uint32_t offset) {
  switch (offset) {
    case kSlotCpuClock: return "HostCpuClock";
    case kSlotPinSetup: return "HostPinSetup";
    case kSlotPinDrive: return "HostPinDrive";
    case kSlotPinLevel: return "HostPinLevel";
    case kSlotOptions: return "HostOptions";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(offset));
  return buf;
}

// Why a word of the listing is not given to the emulator, or "" when it is. The chip has no FPU,
// while the emulator's core has one (and a COP1 branch in a delay slot aborts it); the chip has
// no TLB, so no Random register, and the emulator's counts in a state shared by every machine of
// the process; the hardware cycle counter would run on the host's clock, not the simulated one.
std::string GuardText(std::uint32_t word) {
  if (mips::Decode(word, 0).kind == mips::Kind::Coprocessor1) {
    return "coprocessor unusable: this chip has no floating-point unit (the code was built with hard float?)";
  }
  if ((word & 0xFFE0F800) == 0x40000800) {  // mfc0 rt, $1 (Random)
    return "reserved coprocessor 0 register: this chip has no TLB, so no Random register ($1)";
  }
  if ((word & 0xFFE0FFFF) == 0x7C00103B) {  // rdhwr rt, $2 (the cycle counter)
    return "rdhwr of the cycle counter ($2), which cfsim does not run: read the core timer with mfc0 $9";
  }
  return "";
}

std::string Machine::FunctionAt(std::uint32_t address) const {
  if (!BlockAt(address)) return address >= kStubBase && address < kStubBase + kSlotCount * kStubSize ? "a host service stub" : "";
  return layout_.FunctionAt(address);
}

std::optional<CodePlace> Machine::CodePlaceAt(std::uint32_t address) const {
  if (!config_.codePlace) return std::nullopt;
  return config_.codePlace(address);
}

// "at 0x9D030044 in wide_add: 8C880001 lw t0, 1(a0)"; with the image's records "at 0x9D030044
// (app.c:11 in wide_add): ...".
std::string Machine::InstructionAt(std::uint32_t address) const {
  const std::uint32_t word = OriginalWord(address);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", word);
  std::string where = "at " + Hex32(address);
  if (std::optional<CodePlace> place = CodePlaceAt(address); place && !place->text.empty()) {
    where += " (" + place->text + ")";
  } else if (const std::string function = FunctionAt(address); !function.empty()) {
    where += " in " + function;
  }
  return where + ": " + hex + " " + mips::Disassemble(mips::Decode(word, address));
}

std::uint32_t Machine::EffectiveAddress(const mips::Instruction& ins) const {
  return ReadReg(ins.memory->base) + static_cast<std::uint32_t>(ins.memory->offset);
}

// The instruction of the block being run that matches, judged from the registers as the fault
// left them (the faulting instruction has not run); the block's first one when none does.
std::uint32_t Machine::FaultingInstruction(const std::function<bool(const mips::Instruction&)>& matches) const {
  const auto start = static_cast<std::uint32_t>(blockAddress_);
  for (std::uint32_t a = start; a < start + blockSize_; a += 4) {
    if (matches(mips::Decode(OriginalWord(a), a))) return a;
  }
  return start;
}

std::string Machine::MemoryFault(const mips::Instruction& ins, std::uint32_t address, bool store) const {
  const std::string access = std::string(store ? "store to " : "read of ") + Hex32(address);
  if (ins.memory && ins.memory->base == 28) {
    return access + " relative to $gp: small data through $gp: the code was built without -G0";
  }
  const std::uint32_t physical = address & 0x1FFFFFFF;
  const bool direct = (address >> 29) == 4 || (address >> 29) == 5;  // kseg0, kseg1
  if (direct && physical >= kFlashPhysical && physical < kFlashPhysical + kFlashSize) {
    if (store) return access + ", a store into program flash, which only the interpreter writes";
    std::string text = access + ", which is neither a loaded block nor the interpreter's table: an absolute address into the image";
    if (physical - kFlashPhysical < kHostTableSize) {
      text += " (host table slot " + SlotName((physical - kFlashPhysical) & ~3u) + ", which this host does not provide)";
    }
    return text;
  }
  if (direct && physical >= kRamPhysical + kRamSize && physical < kRamPhysical + 0x01000000) {
    return access + ", beyond the end of RAM (" + std::to_string(kRamSize / 1024) + " KB)";
  }
  if (direct && physical >= kPeripheralPhysical && physical < kPeripheralPhysical + kPeripheralSize) {
    return access + ", a peripheral register cfsim does not model (it has the I/O ports, " +
           Hex32(0xA0000000u | PortRegisters::kPhysicalBase) + " to " +
           Hex32((0xA0000000u | PortRegisters::kPhysicalBase) + PortRegisters::kSpan - 1) + ")";
  }
  // The user segment is mapped through the TLB, which the chip's firmware leaves empty: a
  // pointer there is a null pointer (or a field a little past one) or a wild one.
  if (address < 0x80000000u) {
    return access + (address < kNullPointerRange ? ", a null pointer" : ", a wild pointer") +
           ": the user segment 0x00000000-0x7FFFFFFF holds no memory on this chip";
  }
  if (!direct) return access + ", which is not in kseg0 or kseg1: no memory is mapped there on this chip";
  return access + ", which is no memory of this chip";
}

// A jump or branch in the delay slot of another, in the block being run (the delay slot may lie
// just past the block's end as the emulator reports it).
std::optional<std::uint32_t> Machine::JumpInDelaySlot() const {
  auto isJump = [](mips::Kind k) {
    return k == mips::Kind::Branch || k == mips::Kind::Jump || k == mips::Kind::JumpAndLink ||
           k == mips::Kind::JumpRegister || k == mips::Kind::JumpAndLinkRegister;
  };
  const auto start = static_cast<std::uint32_t>(blockAddress_);
  for (std::uint32_t a = start + 4; a <= start + blockSize_ && BlockAt(a); a += 4) {
    if (isJump(mips::Decode(OriginalWord(a - 4), a - 4).kind) && isJump(mips::Decode(OriginalWord(a), a).kind)) return a;
  }
  return std::nullopt;
}

std::string Machine::ExceptionText(std::uint32_t number, std::uint32_t* faulting) const {
  auto isLoad = [](const mips::Instruction& i) { return i.kind == mips::Kind::Load; };
  auto isStore = [](const mips::Instruction& i) { return i.kind == mips::Kind::Store; };
  auto misaligned = [this](const mips::Instruction& i) {
    return i.memory && i.memory->size > 1 && EffectiveAddress(i) % i.memory->size != 0;
  };
  auto kindIs = [](mips::Kind k) { return [k](const mips::Instruction& i) { return i.kind == k; }; };
  std::uint32_t at = 0;
  std::string what;
  switch (number) {
    case 12: {  // address error on load or fetch
      at = FaultingInstruction([&](const mips::Instruction& i) {
        if (i.kind == mips::Kind::JumpRegister || i.kind == mips::Kind::JumpAndLinkRegister) return ReadReg(i.rs) % 4 != 0;
        return isLoad(i) && misaligned(i);
      });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      if (ins.memory) {
        what = "address error on load: " + Hex32(EffectiveAddress(ins)) + " is not a multiple of " +
               std::to_string(ins.memory->size);
      } else {
        what = "address error on fetch: a jump to " + Hex32(ReadReg(ins.rs)) + ", which is not a multiple of 4";
      }
      break;
    }
    case 13: {
      at = FaultingInstruction([&](const mips::Instruction& i) { return isStore(i) && misaligned(i); });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      what = "address error on store";
      if (ins.memory) what += ": " + Hex32(EffectiveAddress(ins)) + " is not a multiple of " + std::to_string(ins.memory->size);
      break;
    }
    case 26:
    case 27: {  // TLB refill on load or store: an address outside kseg0 and kseg1
      const bool store = number == 27;
      at = FaultingInstruction([&](const mips::Instruction& i) {
        if (!(store ? isStore(i) : isLoad(i))) return false;
        const std::uint32_t ea = EffectiveAddress(i);
        return (ea >> 29) != 4 && (ea >> 29) != 5;
      });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      if (!store && !ins.memory) {
        // No load of the block reaches there: the fetch of the next instruction did, after a jump.
        std::uint32_t went = 0;
        uc_reg_read(uc_, UC_MIPS_REG_PC, &went);
        const std::optional<std::uint32_t> jump = JumpEnding(blockAddress_, blockSize_);
        if (jump) {
          const mips::Instruction j = mips::Decode(OriginalWord(*jump), *jump);
          went = j.target ? *j.target : ReadReg(j.rs);
        }
        *faulting = jump.value_or(at);
        return WhereExecutionWent(went, jump);
      }
      what = ins.memory ? MemoryFault(ins, EffectiveAddress(ins), store)
                        : std::string(store ? "store" : "read") + " of an address with no memory";
      break;
    }
    case 16:
    case 18: {
      at = FaultingInstruction([&](const mips::Instruction& i) {
        return i.kind == mips::Kind::Break || std::binary_search(guardSites_.begin(), guardSites_.end(), i.address);
      });
      if (std::binary_search(guardSites_.begin(), guardSites_.end(), at)) {
        what = GuardText(OriginalWord(at));
      } else {
        what = "breakpoint: the code stopped itself (a break or sdbbp instruction, left by a debugging build or a "
               "compiler's trap for division by zero)";
      }
      break;
    }
    case 17:
      at = FaultingInstruction(kindIs(mips::Kind::Syscall));
      what = "syscall: there is no operating system under a CFunction to serve it";
      break;
    case 19:  // a floating-point word first (the emulator's block ends at it), its meaning told
      at = FaultingInstruction(kindIs(mips::Kind::Coprocessor1));
      if (mips::Decode(OriginalWord(at), at).kind != mips::Kind::Coprocessor1) {
        at = FaultingInstruction([](const mips::Instruction& i) {
          return i.kind == mips::Kind::Coprocessor2 || i.kind == mips::Kind::Coprocessor0;
        });
      }
      what = GuardText(OriginalWord(at));
      if (what.empty()) what = "coprocessor unusable: this chip has no such coprocessor";
      break;
    case 20:
      at = FaultingInstruction(kindIs(mips::Kind::Reserved));
      what = "reserved instruction: the word is no instruction of this chip (data run as code?)";
      if (mips::Decode(OriginalWord(at), at).kind != mips::Kind::Reserved) {
        if (std::optional<std::uint32_t> slot = JumpInDelaySlot()) {
          at = *slot;
          what = "reserved instruction: a jump or branch in the delay slot of the jump or branch before it, which "
                 "this chip does not allow";
        }
      }
      break;
    case 21:
      at = FaultingInstruction([](const mips::Instruction& i) {
        return i.mnemonic == "add" || i.mnemonic == "addi" || i.mnemonic == "sub";
      });
      what = "integer overflow: a signed add or subtract (add, addi, sub) overflowed";
      break;
    case 22:
      at = FaultingInstruction(kindIs(mips::Kind::Trap));
      what = "trap: a conditional trap instruction's condition held";
      break;
    case 28:
      at = FaultingInstruction([](const mips::Instruction& i) { return i.memory.has_value(); });
      what = "bus error on a data access";
      break;
    default:
      at = static_cast<std::uint32_t>(blockAddress_);
      what = "CPU exception " + std::to_string(number);
      break;
  }
  *faulting = at;
  return what + ", " + InstructionAt(at);
}

// Execution outside the call's block: into another block of the listing (named as the block the
// jump aimed at), or anywhere else.
std::string Machine::ExecutionLeftText(std::uint64_t address, std::optional<std::uint32_t> jump) const {
  std::optional<std::size_t> other = layout_.Places().size() > 1 ? layout_.BlockReached(callBlock_, address, jump) : std::nullopt;
  if (!other) return WhereExecutionWent(address, jump);
  return "execution left block " + layout_.Blocks()[callBlock_].name + " into block " + layout_.Blocks()[*other].name + " at " +
         Hex32(address) + ": the blocks of a Join listing cannot call each other";
}

std::string Machine::WhereExecutionWent(std::uint64_t address, std::optional<std::uint32_t> jump) const {
  const std::uint64_t physical = address & 0x1FFFFFFF;
  std::string where = layout_.Places().size() == 1 ? "outside the loaded block" : "outside the loaded blocks";
  if (address == kCpuClockAddress || address == kOptionsAddress) {
    where = "into host data (a table slot that holds a variable's address, not a service)";
  } else if (physical >= (kFlashBase & 0x1FFFFFFF) && physical < (kFlashBase & 0x1FFFFFFF) + kFlashSize) {
    where = std::string("into program flash ") + (layout_.Places().size() == 1 ? "outside the loaded block" : "outside the loaded blocks") +
            " (a call to a function no loaded block holds?)";
  }
  if (address < 0x80000000u) {
    where = std::string("into the user segment 0x00000000-0x7FFFFFFF, which holds no memory on this chip (") +
            (address < kNullPointerRange ? "a null" : "a wild") + " function pointer?)";
  }
  if (address % 4 != 0) where = "which is not a multiple of 4 (address error on fetch)";
  std::string text = "execution went to " + Hex32(address) + ", " + where;
  // The jump that went there, when the block just run ends in one.
  if (jump) text += ", from the jump " + InstructionAt(*jump);
  return text;
}

}  // namespace cfsim

/*
 * Turns a fault in the emulated CPU into one sentence for the user: what went wrong, at which
 * address and in which instruction. ExceptionText picks a finder by exception number; the finder
 * decodes the running block again from the layout, looks for the instruction that fits the fault
 * and returns its address with a text. ExceptionText then adds the disassembly, unless the text
 * already names its place. Data accesses are explained by MemoryFault, lost execution by
 * WhereExecutionWent. The search judges instructions by register values, so it has to run while
 * the registers are still as the fault left them.
 */
#include "engine/fault_text.h"

#include <algorithm>
#include <cstdio>

#include "devices/port_registers.h"
#include "engine/block_layout.h"
#include "engine/memory_map.h"
#include "mips/decoder.h"

namespace cfsim {

// Keeps the low 32 bits of the value, so the text is ten characters and fits the buffer with its
// terminator.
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
  // The mask leaves out rt and the low 11 bits, so a read into whichever register matches:
  // 0x40080800 (rt = 8) masks to 0x40000800.
  if ((word & 0xFFE0F800) == 0x40000800) {  // mfc0 rt, $1 (Random)
    return "reserved coprocessor 0 register: this chip has no TLB, so no Random register ($1)";
  }
  // Only rt is masked out here; the other bits must match exactly, as in 0x7C03103B (rt = 3).
  if ((word & 0xFFE0FFFF) == 0x7C00103B) {  // rdhwr rt, $2 (the cycle counter)
    return "rdhwr of the cycle counter ($2), which cfsim does not run: read the core timer with mfc0 $9";
  }
  return "";
}

namespace {

bool IsLoad(const mips::Instruction& i) { return i.kind == mips::Kind::Load; }
bool IsStore(const mips::Instruction& i) { return i.kind == mips::Kind::Store; }

}  // namespace

std::string FaultText::FunctionAt(std::uint32_t address) const {
  // The stubs lie outside the layout's blocks, so they are told by their address range, its end
  // exclusive. The empty string makes InstructionAt leave out the " in ..." part.
  if (!layout_.BlockAt(address))
    return address >= kStubBase && address < kStubBase + kSlotCount * kStubSize ? "a host service stub" : "";
  return layout_.FunctionAt(address);
}

std::optional<CodePlace> FaultText::CodePlaceAt(std::uint32_t address) const {
  // An unset lookup means that no C places are known; callers then fall back to the function's
  // name.
  if (!codePlace_) return std::nullopt;
  return codePlace_(address);
}

std::string FaultText::InstructionAt(std::uint32_t address) const {
  const std::uint32_t word = layout_.LoadedWord(address);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", word);
  std::string where = "at " + Hex32(address);
  // A place with an empty text counts as none, so the function is still tried; when that is empty
  // too, the address stands alone.
  if (std::optional<CodePlace> place = CodePlaceAt(address); place && !place->text.empty()) {
    where += " (" + place->text + ")";
  } else if (const std::string function = FunctionAt(address); !function.empty()) {
    where += " in " + function;
  }
  // Decoded at its own address, because the targets of branches depend on where the word lies.
  return where + ": " + hex + " " + mips::Disassemble(mips::Decode(word, address));
}

// The instruction must have a memory operand, as it is read unchecked. The sum wraps at 32 bits,
// which is how negative offsets work: base 0x80000010 with offset -32 gives 0x7FFFFFF0.
std::uint32_t FaultText::EffectiveAddress(const FaultCpu& cpu, const mips::Instruction& ins) {
  return cpu.reg(ins.memory->base) + static_cast<std::uint32_t>(ins.memory->offset);
}

// Tests the block's words in program order and returns the first that matches. Without a match it
// returns the block's start, which looks like any other result: a caller that depends on a real
// match must decode the word there and check it, as Unusable and Reserved do.
std::uint32_t FaultText::FaultingInstruction(const FaultCpu& cpu,
                                             const std::function<bool(const mips::Instruction&)>& matches) const {
  const auto start = static_cast<std::uint32_t>(cpu.blockAddress);
  for (std::uint32_t a = start; a < start + cpu.blockSize; a += 4) {
    if (matches(mips::Decode(layout_.LoadedWord(a), a))) return a;
  }
  return start;
}

std::optional<std::uint32_t> FaultText::JumpEnding(std::uint64_t blockAddress, std::uint32_t blockSize) const {
  // A jump and its delay slot take 8 bytes; a shorter block cannot end in a pair, and the
  // subtraction below would reach before its start. The word is looked up only for an address in a
  // loaded block or from the stubs on.
  if (blockSize < 8 || !(layout_.BlockAt(blockAddress) || blockAddress >= kStubBase)) return std::nullopt;
  // The jump is the last word but one, before its delay slot: a block at 0x9D030040 of 16 bytes
  // has it at 0x9D030048.
  const auto branch = static_cast<std::uint32_t>(blockAddress + blockSize - 8);
  const mips::Kind k = mips::Decode(layout_.LoadedWord(branch), branch).kind;
  if (k == mips::Kind::Jump || k == mips::Kind::JumpAndLink || k == mips::Kind::JumpRegister ||
      k == mips::Kind::JumpAndLinkRegister || k == mips::Kind::Branch) {
    return branch;
  }
  return std::nullopt;
}

// The tests run from the most telling cause to the most general, and the first that holds gives
// the text, so their order matters.
std::string FaultText::MemoryFault(const mips::Instruction& ins, std::uint32_t address, bool store) {
  const std::string access = std::string(store ? "store to " : "read of ") + Hex32(address);
  // Register 28 is $gp. It is tested before the address, since the cause is the way the code was
  // built, wherever the access happened to land.
  if (ins.memory && ins.memory->base == 28) {
    return access + " relative to $gp: small data through $gp: the code was built without -G0";
  }
  // Dropping the top three bits makes the cached and uncached views of a place equal: 0x9D000010
  // and 0xBD000010 both give 0x1D000010.
  const std::uint32_t physical = address & 0x1FFFFFFF;
  const bool direct = (address >> 29) == 4 || (address >> 29) == 5;  // kseg0, kseg1
  if (direct && physical >= kFlashPhysical && physical < kFlashPhysical + kFlashSize) {
    if (store) return access + ", a store into program flash, which only the interpreter writes";
    std::string text = access + ", which is neither a loaded block nor the interpreter's table: an absolute address into the image";
    // Within the host table, the offset is rounded down to its word to name the slot: a byte read
    // at 0x26 belongs to slot 0x24.
    if (physical - kFlashPhysical < kHostTableSize) {
      text += " (host table slot " + SlotName((physical - kFlashPhysical) & ~3u) + ", which this host does not provide)";
    }
    return text;
  }
  // The window ends 16 MB above the start of RAM; an address past it is no longer described as an
  // overrun of RAM.
  if (direct && physical >= kRamPhysical + kRamSize && physical < kRamPhysical + 0x01000000) {
    return access + ", beyond the end of RAM (" + std::to_string(kRamSize / 1024) + " KB)";
  }
  if (direct && physical >= kPeripheralPhysical && physical < kPeripheralPhysical + kPeripheralSize) {
    // The ports' physical range is shown as kseg1 addresses, the form in which code accesses them;
    // the -1 makes the printed end inclusive.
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
  // Only addresses from 0xC0000000 up get here, as the user segment has been dealt with above.
  if (!direct) return access + ", which is not in kseg0 or kseg1: no memory is mapped there on this chip";
  return access + ", which is no memory of this chip";
}

// A jump or branch in the delay slot of another, in the block being run (the delay slot may lie
// just past the block's end as the emulator reports it).
std::optional<std::uint32_t> FaultText::JumpInDelaySlot(const FaultCpu& cpu) const {
  auto isJump = [](mips::Kind k) {
    return k == mips::Kind::Branch || k == mips::Kind::Jump || k == mips::Kind::JumpAndLink ||
           k == mips::Kind::JumpRegister || k == mips::Kind::JumpAndLinkRegister;
  };
  auto kindAt = [this](std::uint32_t a) { return mips::Decode(layout_.LoadedWord(a), a).kind; };
  const auto start = static_cast<std::uint32_t>(cpu.blockAddress);
  // Each step tests a word together with the one before it. The <= lets the word just past the
  // reported end be tested as a delay slot, and BlockAt keeps the search inside loaded code. The
  // address returned is that of the slot, not of the first jump.
  for (std::uint32_t a = start + 4; a <= start + cpu.blockSize && layout_.BlockAt(a); a += 4) {
    if (isJump(kindAt(a - 4)) && isJump(kindAt(a))) return a;
  }
  return std::nullopt;
}

// The binary search depends on guardSites_ being in address order; in an unsorted list it could
// miss a site.
bool FaultText::Guarded(std::uint32_t address) const {
  return std::binary_search(guardSites_.begin(), guardSites_.end(), address);
}

// Stores the address of the instruction in *faulting for every number, so the pointer must not be
// null. OnException uses that address to tell a guarded word from a real breakpoint.
std::string FaultText::ExceptionText(std::uint32_t number, const FaultCpu& cpu, std::uint32_t* faulting) const {
  Finding f;
  switch (number) {
    case 12: f = AddressError(cpu, false); break;  // on load or fetch
    case 13: f = AddressError(cpu, true); break;
    case 26: f = Unmapped(cpu, false); break;  // TLB refill: an address outside kseg0 and kseg1
    case 27: f = Unmapped(cpu, true); break;
    case 16:
    case 18: f = Stopped(cpu); break;
    case 19: f = Unusable(cpu); break;
    case 20: f = Reserved(cpu); break;
    default: f = Other(number, cpu); break;
  }
  *faulting = f.at;
  // A whole text has its address and jump in it already; adding the instruction would name the
  // place twice.
  return f.whole ? f.what : f.what + ", " + InstructionAt(f.at);
}

FaultText::Finding FaultText::AddressError(const FaultCpu& cpu, bool store) const {
  auto misaligned = [&cpu](const mips::Instruction& i) {
    // Byte accesses cannot be misaligned. A 4-byte load at 0x80000001 leaves a remainder of 1 and
    // matches.
    return i.memory && i.memory->size > 1 && EffectiveAddress(cpu, i) % i.memory->size != 0;
  };
  Finding f;
  // An address error on load also covers fetches, so a jump through a register that holds no
  // multiple of 4 matches as well as a misaligned load.
  f.at = FaultingInstruction(cpu, [&](const mips::Instruction& i) {
    if (store) return IsStore(i) && misaligned(i);
    if (i.kind == mips::Kind::JumpRegister || i.kind == mips::Kind::JumpAndLinkRegister)
      return cpu.reg(i.rs) % 4 != 0;
    return IsLoad(i) && misaligned(i);
  });
  const mips::Instruction ins = mips::Decode(layout_.LoadedWord(f.at), f.at);
  // The search may have fallen back to the block's first word, which need not access memory; the
  // operand is therefore checked before its address is worked out.
  const std::string alignment =
      ins.memory ? Hex32(EffectiveAddress(cpu, ins)) + " is not a multiple of " + std::to_string(ins.memory->size) : "";
  if (store) {
    f.what = "address error on store";
    if (ins.memory) f.what += ": " + alignment;
  } else if (ins.memory) {
    f.what = "address error on load: " + alignment;
  } else {
    f.what = "address error on fetch: a jump to " + Hex32(cpu.reg(ins.rs)) +
             ", which is not a multiple of 4";
  }
  return f;
}

FaultText::Finding FaultText::Unmapped(const FaultCpu& cpu, bool store) const {
  Finding f;
  f.at = FaultingInstruction(cpu, [&](const mips::Instruction& i) {
    if (!(store ? IsStore(i) : IsLoad(i))) return false;
    const std::uint32_t ea = EffectiveAddress(cpu, i);
    // 4 and 5 are the top three address bits of kseg0 and kseg1, which need no TLB; an access
    // there cannot be the one that missed.
    return (ea >> 29) != 4 && (ea >> 29) != 5;
  });
  const mips::Instruction ins = mips::Decode(layout_.LoadedWord(f.at), f.at);
  if (!store && !ins.memory) {
    // No load of the block reaches there: the fetch of the next instruction did, after a jump.
    std::uint32_t went = cpu.pc;
    const std::optional<std::uint32_t> jump = JumpEnding(cpu.blockAddress, cpu.blockSize);
    if (jump) {
      const mips::Instruction j = mips::Decode(layout_.LoadedWord(*jump), *jump);
      // A target encoded in the jump is used as it is; otherwise the jump went where its register
      // points. Without a jump at the block's end, the PC is all there is to go by.
      went = j.target ? *j.target : cpu.reg(j.rs);
    }
    return Finding{jump.value_or(f.at), WhereExecutionWent(went, jump), true};
  }
  f.what = ins.memory ? MemoryFault(ins, EffectiveAddress(cpu, ins), store)
                      : std::string(store ? "store" : "read") + " of an address with no memory";
  return f;
}

// A break or sdbbp word, or one the emulator is not given.
FaultText::Finding FaultText::Stopped(const FaultCpu& cpu) const {
  Finding f;
  f.at = FaultingInstruction(cpu, [&](const mips::Instruction& i) { return i.kind == mips::Kind::Break || Guarded(i.address); });
  // The guard list is asked first: a guarded word gets the reason it was kept from the emulator,
  // and only the rest are reported as breakpoints.
  if (Guarded(f.at)) {
    f.what = GuardText(layout_.LoadedWord(f.at));
  } else {
    f.what = "breakpoint: the code stopped itself (a break or sdbbp instruction, left by a debugging build or a "
             "compiler's trap for division by zero)";
  }
  return f;
}

// A floating-point word first (the emulator's block ends at it), its meaning told.
FaultText::Finding FaultText::Unusable(const FaultCpu& cpu) const {
  Finding f;
  // Floating-point words get a pass of their own. One search for all coprocessor kinds could stop
  // at an earlier coprocessor 0 word of the block and blame that.
  f.at = FaultingInstruction(cpu, [](const mips::Instruction& i) { return i.kind == mips::Kind::Coprocessor1; });
  if (mips::Decode(layout_.LoadedWord(f.at), f.at).kind != mips::Kind::Coprocessor1) {
    f.at = FaultingInstruction(cpu, [](const mips::Instruction& i) {
      return i.kind == mips::Kind::Coprocessor2 || i.kind == mips::Kind::Coprocessor0;
    });
  }
  f.what = GuardText(layout_.LoadedWord(f.at));
  // GuardText has no reason for most coprocessor 2 and 0 words, so they get this general one.
  if (f.what.empty()) f.what = "coprocessor unusable: this chip has no such coprocessor";
  return f;
}

FaultText::Finding FaultText::Reserved(const FaultCpu& cpu) const {
  Finding f;
  f.at = FaultingInstruction(cpu, [](const mips::Instruction& i) { return i.kind == mips::Kind::Reserved; });
  f.what = "reserved instruction: the word is no instruction of this chip (data run as code?)";
  // The fallback to the block's start shows here as a word that is not reserved. The exception may
  // then come from a jump in a delay slot, where each word is valid by itself; if there is none,
  // the general text stays.
  if (mips::Decode(layout_.LoadedWord(f.at), f.at).kind != mips::Kind::Reserved) {
    if (std::optional<std::uint32_t> slot = JumpInDelaySlot(cpu)) {
      f.at = *slot;
      f.what = "reserved instruction: a jump or branch in the delay slot of the jump or branch before it, which "
               "this chip does not allow";
    }
  }
  return f;
}

FaultText::Finding FaultText::Other(std::uint32_t number, const FaultCpu& cpu) const {
  auto first = [&](auto matches) { return FaultingInstruction(cpu, matches); };
  // The kind is captured by value, because the returned predicate is used after kindIs has ended.
  auto kindIs = [](mips::Kind k) { return [k](const mips::Instruction& i) { return i.kind == k; }; };
  switch (number) {
    case 17:
      return {first(kindIs(mips::Kind::Syscall)), "syscall: there is no operating system under a CFunction to serve it"};
    case 21:
      // The unsigned forms (addu, addiu, subu) raise no overflow exception, so they are not looked
      // for.
      return {first([](const mips::Instruction& i) { return i.mnemonic == "add" || i.mnemonic == "addi" || i.mnemonic == "sub"; }),
              "integer overflow: a signed add or subtract (add, addi, sub) overflowed"};
    case 22: return {first(kindIs(mips::Kind::Trap)), "trap: a conditional trap instruction's condition held"};
    case 28:
      return {first([](const mips::Instruction& i) { return i.memory.has_value(); }), "bus error on a data access"};
  }
  // A number without a text of its own is reported as it is, at the start of the block.
  return {static_cast<std::uint32_t>(cpu.blockAddress), "CPU exception " + std::to_string(number)};
}

std::string FaultText::ExecutionLeftText(std::size_t callBlock, std::uint64_t address,
                                         std::optional<std::uint32_t> jump) const {
  const std::vector<ListingBlock>& blocks = layout_.Blocks();
  // With a single loaded block there is no other to reach, so the layout is asked only when there
  // are several. callBlock is an index into Blocks() and must be valid.
  std::optional<std::size_t> other =
      layout_.Places().size() > 1 ? layout_.BlockReached(callBlock, address, jump) : std::nullopt;
  if (!other) return WhereExecutionWent(address, jump);
  return "execution left block " + blocks[callBlock].name + " into block " + blocks[*other].name + " at " +
         Hex32(address) + ": the blocks of a Join listing cannot call each other";
}

// Each later test overwrites where, so the last one that holds wins: 0x00000002 is first called a
// null function pointer, then reported as not a multiple of 4.
std::string FaultText::WhereExecutionWent(std::uint64_t address, std::optional<std::uint32_t> jump) const {
  const std::uint64_t physical = address & 0x1FFFFFFF;
  const bool one = layout_.Places().size() == 1;
  std::string where = one ? "outside the loaded block" : "outside the loaded blocks";
  if (address == kCpuClockAddress || address == kOptionsAddress) {
    where = "into host data (a table slot that holds a variable's address, not a service)";
  } else if (physical >= (kFlashBase & 0x1FFFFFFF) && physical < (kFlashBase & 0x1FFFFFFF) + kFlashSize) {
    where = std::string("into program flash ") + (one ? "outside the loaded block" : "outside the loaded blocks") +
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

// The memory guard. RAM is the interpreter's: a call may use its stack (down to its budget), the
// BASIC arguments cfsim gave it and the host's records that the table hands out (the CPU clock
// and the option record), and what --allow-ram opens. A store anywhere else ends the call; a
// read is a warning. The pages the code may use whole are plain memory for the emulator; the
// others answer through hooks, which check each access. Every write of the stack pointer is
// watched, for the deepest the stack goes.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "engine/engine_hooks.h"
#include "engine/fault_text.h"
#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {
namespace {

bool Inside(std::uint32_t start, std::uint32_t size, std::uint32_t physical, unsigned bytes) {
  return physical >= start && std::uint64_t{physical} + bytes <= std::uint64_t{start} + size;
}

}  // namespace

namespace hooks {

std::uint64_t RamRead(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  auto* page = static_cast<Machine::DevicePage*>(user);
  return page->machine->OnRamRead(page->physical + static_cast<std::uint32_t>(offset), size);
}

void RamWrite(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
  auto* page = static_cast<Machine::DevicePage*>(user);
  page->machine->OnRamWrite(page->physical + static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
}

void Stack(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnStackChange(address);
}

}  // namespace hooks

// Whether the whole access lies in memory the running call may use.
bool Machine::RamAllowed(std::uint32_t physical, unsigned size) const {
  if (Inside(Physical(kCpuClockAddress), 4, physical, size) || Inside(Physical(kOptionsAddress), kOptionsSize, physical, size) ||
      Inside(Physical(StackLow()), kStackTop - StackLow(), physical, size)) {
    return true;
  }
  // Each argument alone: the bytes between two of them belong to neither.
  for (const GuardedArgument& a : guardedArguments_) {
    if (Inside(a.range.start, a.range.size, physical, size)) return true;
  }
  for (const AddressRange& r : config_.allowedRam) {
    if (Inside(r.start, r.size, physical, size)) return true;
  }
  return false;
}

SimResult<> Machine::MapRam() {
  ramPages_.clear();
  for (std::uint32_t page = 0; page < kRamSize; page += kPageSize) {
    const std::uint32_t physical = kRamPhysical + page;
    bool whole = Inside(Physical(StackLow()), kStackTop - StackLow(), physical, kPageSize);
    for (const AddressRange& r : config_.allowedRam) whole = whole || Inside(r.start, r.size, physical, kPageSize);
    uc_err e;
    if (whole) {
      e = uc_mem_map_ptr(uc_, physical, kPageSize, UC_PROT_READ | UC_PROT_WRITE, &ram_[page]);
    } else {
      ramPages_.push_back(DevicePage{this, physical});
      e = uc_mmio_map(uc_, physical, kPageSize, hooks::RamRead, &ramPages_.back(), hooks::RamWrite, &ramPages_.back());
    }
    if (e != UC_ERR_OK) return Failure("cannot map the chip's memory");
  }
  return {};
}

// "store to 0xA0000100, which is interpreter memory: ..., at ADDRESS in FUNCTION: WORD ...", with
// the address as the code wrote it (kseg0 or kseg1).
std::string Machine::RamAccessText(bool store, std::uint32_t physical) {
  const std::uint32_t at = AccessingInstruction(store, physical);
  const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
  const std::uint32_t address = ins.memory ? EffectiveAddress(ins) : kRamBase + physical;
  std::string text = std::string(store ? "store to " : "read of ") + Hex32(address);
  const std::uint32_t sp = ReadReg(29);
  if (physical < Physical(StackLow()) && physical >= Physical(sp) && Physical(sp) < kRamSize) {
    text += ", " + std::to_string(kStackTop - kCallSaveArea - (kRamBase + physical)) +
            " bytes down the stack, below its budget of " + std::to_string(config_.stackBytes) + " bytes (--stack)";
  } else if (std::string past = PastArgumentText(physical); !past.empty()) {
    text += ", " + past;
  } else {
    text += ", which is interpreter memory: neither the stack, an argument, nor memory a service gave";
  }
  return text + ", " + InstructionAt(at);
}

// "3 bytes past the end of argument 2 (a STRING of 256 bytes)" for an address in the free bytes
// after an argument's buffer; "" for any other.
std::string Machine::PastArgumentText(std::uint32_t physical) const {
  for (const GuardedArgument& a : guardedArguments_) {
    const std::uint32_t end = a.range.start + a.range.size;
    if (physical < end || physical - end >= kArgumentGap + 8) continue;
    const std::uint32_t past = physical - end;
    const bool an = a.type == BasicType::Integer || a.type == BasicType::IntegerArray;
    return (past == 0 ? std::string("just") : std::to_string(past) + (past == 1 ? " byte" : " bytes")) +
           " past the end of argument " + std::to_string(a.index + 1) + " (" + (an ? "an " : "a ") +
           BasicTypeName(a.type) + " of " + std::to_string(a.range.size) + " bytes)";
  }
  return "";
}

void Machine::Warn(std::uint32_t instruction, std::string text) {
  if (std::find(warnedAt_.begin(), warnedAt_.end(), instruction) != warnedAt_.end()) return;
  if (warnings_.size() >= kWarningsPerCall) return;
  warnedAt_.push_back(instruction);
  warnings_.push_back(CallWarning{PsAt(CycleAt(instruction)), std::move(text), instruction});
}

std::uint64_t Machine::OnRamRead(std::uint32_t physical, unsigned size) {
  std::uint32_t value = 0;
  std::memcpy(&value, &ram_[physical - kRamPhysical], size);
  if (!failed_ && !RamAllowed(physical, size)) {
    std::string text = RamAccessText(false, physical);
    Warn(accessFrom_ - 4, std::move(text));
  }
  return value;
}

void Machine::OnRamWrite(std::uint32_t physical, unsigned size, std::uint32_t value) {
  if (failed_) return;
  if (!RamAllowed(physical, size)) {
    // The text first: finding the storing instruction moves accessFrom_ on to it.
    std::string text = RamAccessText(true, physical);
    Fail(std::move(text), accessFrom_ - 4);
    return;
  }
  std::memcpy(&ram_[physical - kRamPhysical], &value, size);
}

// Before a word that writes the stack pointer runs: the pointer as it is, and where an addiu
// moves it; past the budget the call ends there.
void Machine::OnStackChange(std::uint64_t address) {
  if (failed_) return;
  const auto at = static_cast<std::uint32_t>(address);
  const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
  std::uint32_t sp = ReadReg(29);
  lowestSp_ = std::min(lowestSp_, sp);
  if (ins.mnemonic == "addiu" && ins.rs == 29) sp += static_cast<std::uint32_t>(ins.signedImmediate);
  const std::uint32_t first = kStackTop - kCallSaveArea;
  if (sp >= lowestSp_ || sp > first) return;
  lowestSp_ = sp;
  if (first - sp > config_.stackBytes) {
    Fail("the stack goes " + std::to_string(first - sp) + " bytes deep, below its budget of " +
         std::to_string(config_.stackBytes) + " bytes (--stack), " + InstructionAt(at),
         at);
  }
}

}  // namespace cfsim

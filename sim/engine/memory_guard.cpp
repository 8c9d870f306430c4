// The memory guard's rules, and the machine's hooks that ask it. A store the guard does not
// allow ends the call; a read is a warning. The pages the code may use whole are plain memory
// for the emulator; the others answer through hooks, which check each access. Every write of
// the stack pointer is watched, for the deepest the stack goes.
#include "engine/memory_guard.h"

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

void MemoryGuard::StartCall(std::vector<GuardedArgument> arguments) {
  arguments_ = std::move(arguments);
  lowestSp_ = kFirstStackPointer;
}

bool MemoryGuard::Allowed(std::uint32_t physical, unsigned size) const {
  if (Inside(Physical(kCpuClockAddress), 4, physical, size) || Inside(Physical(kOptionsAddress), kOptionsSize, physical, size) ||
      Inside(Physical(StackLow()), kStackTop - StackLow(), physical, size)) {
    return true;
  }
  // Each argument alone: the bytes between two of them belong to neither.
  for (const GuardedArgument& a : arguments_) {
    if (Inside(a.range.start, a.range.size, physical, size)) return true;
  }
  for (const AddressRange& r : allowed_) {
    if (Inside(r.start, r.size, physical, size)) return true;
  }
  return false;
}

bool MemoryGuard::WholePage(std::uint32_t physical) const {
  bool whole = Inside(Physical(StackLow()), kStackTop - StackLow(), physical, kPageSize);
  for (const AddressRange& r : allowed_) whole = whole || Inside(r.start, r.size, physical, kPageSize);
  return whole;
}

std::string MemoryGuard::AccessText(bool store, std::uint32_t physical, std::uint32_t address, std::uint32_t sp) const {
  std::string text = std::string(store ? "store to " : "read of ") + Hex32(address);
  if (physical < Physical(StackLow()) && physical >= Physical(sp) && Physical(sp) < kRamSize) {
    text += ", " + std::to_string(kFirstStackPointer - (kRamBase + physical)) +
            " bytes down the stack, below its budget of " + std::to_string(stackBytes_) + " bytes (--stack)";
  } else if (std::string past = PastArgumentText(physical); !past.empty()) {
    text += ", " + past;
  } else {
    text += ", which is interpreter memory: neither the stack, an argument, nor memory a service gave";
  }
  return text;
}

std::string MemoryGuard::PastArgumentText(std::uint32_t physical) const {
  for (const GuardedArgument& a : arguments_) {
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

std::optional<std::string> MemoryGuard::StackMoves(std::uint32_t sp, std::uint32_t next) {
  lowestSp_ = std::min(lowestSp_, sp);
  if (next >= lowestSp_ || next > kFirstStackPointer) return std::nullopt;
  lowestSp_ = next;
  if (kFirstStackPointer - next <= stackBytes_) return std::nullopt;
  return "the stack goes " + std::to_string(kFirstStackPointer - next) + " bytes deep, below its budget of " +
         std::to_string(stackBytes_) + " bytes (--stack)";
}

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

SimResult<> Machine::MapRam() {
  ramPages_.clear();
  for (std::uint32_t page = 0; page < kRamSize; page += kPageSize) {
    const std::uint32_t physical = kRamPhysical + page;
    uc_err e;
    if (guard_.WholePage(physical)) {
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
  return guard_.AccessText(store, physical, address, ReadReg(29)) + ", " + InstructionAt(at);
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
  if (!failed_ && !guard_.Allowed(physical, size)) {
    std::string text = RamAccessText(false, physical);
    Warn(accessFrom_ - 4, std::move(text));
  }
  return value;
}

void Machine::OnRamWrite(std::uint32_t physical, unsigned size, std::uint32_t value) {
  if (failed_) return;
  if (!guard_.Allowed(physical, size)) {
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
  const std::uint32_t sp = ReadReg(29);
  std::uint32_t next = sp;
  if (ins.mnemonic == "addiu" && ins.rs == 29) next += static_cast<std::uint32_t>(ins.signedImmediate);
  if (std::optional<std::string> text = guard_.StackMoves(sp, next)) Fail(*text + ", " + InstructionAt(at), at);
}

}  // namespace cfsim

// What a failed call says: where execution went, which instruction faulted and why, in the
// words of the code's author ("at 0x9D030044 in wide_add: 8C880001 lw t0, 1(a0)"). The texts
// are built from the block layout, the C places of an image and the CPU as the fault left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/code_place.h"

namespace mips {
struct Instruction;
}

namespace cfsim {

class BlockLayout;

// "0x9D030044"
std::string Hex32(std::uint64_t value);
// "HostPinLevel", or "0x24" for a slot this host does not provide.
std::string SlotName(std::uint32_t offset);
// Why a word of the listing is not given to the emulator, or "" when it is.
std::string GuardText(std::uint32_t word);

// The CPU as a fault left it: the faulting instruction has not run. The registers are read
// as a text needs them.
struct FaultCpu {
  std::function<std::uint32_t(int)> reg;  // a general register, 0-31
  std::uint32_t pc = 0;
  std::uint64_t blockAddress = 0;  // the block the emulator was running
  std::uint32_t blockSize = 0;
};

class FaultText {
 public:
  // guardSites: the words the emulator is not given, in address order. The three must outlive it.
  FaultText(const BlockLayout& layout, const CodePlaceLookup& codePlace, const std::vector<std::uint32_t>& guardSites)
      : layout_(layout), codePlace_(codePlace), guardSites_(guardSites) {}

  // The C place of a loaded address, when an image's records give one.
  std::optional<CodePlace> CodePlaceAt(std::uint32_t address) const;
  // The function that holds address, "a host service stub", or "".
  std::string FunctionAt(std::uint32_t address) const;
  // "at 0x9D030044 in wide_add: 8C880001 lw t0, 1(a0)"; with the image's records "at 0x9D030044
  // (app.c:11 in wide_add): ...".
  std::string InstructionAt(std::uint32_t address) const;
  // "read of 0x00000004, a null pointer: ...": why an access to address has no memory.
  static std::string MemoryFault(const mips::Instruction& ins, std::uint32_t address, bool store);
  static std::uint32_t EffectiveAddress(const FaultCpu& cpu, const mips::Instruction& ins);
  // The instruction of the running block that matches, judged from the registers; the block's
  // first one when none does.
  std::uint32_t FaultingInstruction(const FaultCpu& cpu,
                                    const std::function<bool(const mips::Instruction&)>& matches) const;
  // The jump that ends the block of the given address and size, if it ends in one.
  std::optional<std::uint32_t> JumpEnding(std::uint64_t blockAddress, std::uint32_t blockSize) const;
  // What CPU exception number says, and in *at the instruction it is about.
  std::string ExceptionText(std::uint32_t number, const FaultCpu& cpu, std::uint32_t* at) const;
  // Execution outside the call's block: "execution left block X into block Y ..." for another
  // block of the listing, else "execution went to ...".
  std::string ExecutionLeftText(std::size_t callBlock, std::uint64_t address, std::optional<std::uint32_t> jump) const;
  std::string WhereExecutionWent(std::uint64_t address, std::optional<std::uint32_t> jump) const;

 private:
  // What an exception is about: the instruction and what went wrong with it; whole, the text
  // names its place itself.
  struct Finding {
    std::uint32_t at = 0;
    std::string what;
    bool whole = false;
  };
  Finding AddressError(const FaultCpu& cpu, bool store) const;
  Finding Unmapped(const FaultCpu& cpu, bool store) const;
  Finding Stopped(const FaultCpu& cpu) const;
  Finding Unusable(const FaultCpu& cpu) const;
  Finding Reserved(const FaultCpu& cpu) const;
  Finding Other(std::uint32_t number, const FaultCpu& cpu) const;
  std::optional<std::uint32_t> JumpInDelaySlot(const FaultCpu& cpu) const;
  bool Guarded(std::uint32_t address) const;

  const BlockLayout& layout_;
  const CodePlaceLookup& codePlace_;
  const std::vector<std::uint32_t>& guardSites_;
};

}  // namespace cfsim

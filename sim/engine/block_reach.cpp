// The jump that ends a block the emulator runs.
#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {
// The jump that ends the block of the given address and size, if it ends in one.
std::optional<std::uint32_t> Machine::JumpEnding(std::uint64_t blockAddress, std::uint32_t blockSize) const {
  if (blockSize < 8 || !(BlockAt(blockAddress) || blockAddress >= kStubBase)) return std::nullopt;
  const auto branch = static_cast<std::uint32_t>(blockAddress + blockSize - 8);
  const mips::Kind k = mips::Decode(OriginalWord(branch), branch).kind;
  if (k == mips::Kind::Jump || k == mips::Kind::JumpAndLink || k == mips::Kind::JumpRegister ||
      k == mips::Kind::JumpAndLinkRegister || k == mips::Kind::Branch) {
    return branch;
  }
  return std::nullopt;
}

}  // namespace cfsim

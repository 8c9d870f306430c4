// Which block an address or a jump reaches.
#include <memory>

#include "engine/join_reach.h"
#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {
std::optional<std::size_t> Machine::BlockAt(std::uint64_t address) const {
  for (std::size_t b = 0; b < places_.size(); ++b) {
    if (address >= places_[b].start && address < places_[b].end) return b;
  }
  return std::nullopt;
}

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

// The block the relative jump at a loaded address, from block from, aimed at when it went to
// target; nullopt when no block (or more than one) fits.
std::optional<std::size_t> Machine::JoinBlockAimedAt(std::size_t from, std::uint64_t target) const {
  if (!joinReach_) {
    std::vector<std::uint32_t> offsets;
    for (const BlockPlace& place : places_) offsets.push_back(place.listingOffset);
    joinReach_ = std::make_unique<JoinReach>(blocks_, offsets);
  }
  const std::int64_t aim = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(target) -
                           std::int64_t{places_[from].start};
  return joinReach_->BlockAimedAt(from, aim);
}

// The block that execution leaving block from for address meant to reach: the block a relative
// jump aimed at; else the block at the address's distance from block from in the listing; else
// the loaded block at address.
std::optional<std::size_t> Machine::BlockReached(std::size_t from, std::uint64_t address,
                                                 std::optional<std::uint32_t> jump) const {
  if (jump && BlockAt(*jump) == from && mips::Decode(OriginalWord(*jump), *jump).kind == mips::Kind::Branch) {
    if (std::optional<std::size_t> aimed = JoinBlockAimedAt(from, address)) return aimed;
  }
  const std::int64_t offset = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(address) -
                              std::int64_t{places_[from].start};
  for (std::size_t b = 0; b < places_.size(); ++b) {
    const std::int64_t begin = places_[b].listingOffset;
    if (b != from && offset >= begin && offset < begin + (places_[b].end - places_[b].start)) return b;
  }
  std::optional<std::size_t> at = BlockAt(address);
  if (at == from) return std::nullopt;
  return at;
}

}  // namespace cfsim

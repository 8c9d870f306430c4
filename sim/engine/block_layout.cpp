/*
 * Gives each block of a listing its address in flash and answers questions about loaded addresses
 * from the result. Place fills blocks_ and places_, which share one index per block; lookups get
 * that index from BlockAt and turn the distance from the block's start into a word index.
 * BlockReached also uses listingOffset, the block's position when all blocks follow each other
 * without gaps, to tell which block a jump meant. The data it needs for relative jumps is built on
 * first use and kept.
 */
#include "engine/block_layout.h"

#include "engine/fault_text.h"
#include "engine/join_reach.h"
#include "engine/memory_map.h"
#include "mips/decoder.h"

namespace cfsim {

// These are defined here and not in the header because destroying joinReach_ needs the complete
// JoinReach, which the header only declares.
BlockLayout::BlockLayout() = default;
BlockLayout::BlockLayout(BlockLayout&&) noexcept = default;
BlockLayout& BlockLayout::operator=(BlockLayout&&) noexcept = default;
BlockLayout::~BlockLayout() = default;

SimResult<BlockLayout> BlockLayout::Place(std::vector<ListingBlock> blocks, std::uint32_t load,
                                          std::span<const std::uint32_t> offsets) {
  auto fail = [](std::string text) -> SimResult<BlockLayout> { return Failure(std::move(text)); };
  if (blocks.empty()) return fail("no block to load");
  if (load % 4 != 0) return fail("load address " + Hex32(load) + " is not word-aligned");
  if (!offsets.empty() && offsets.size() != blocks.size())
    return fail("the image's layout names " + std::to_string(offsets.size()) + " blocks, the listing has " +
                std::to_string(blocks.size()));
  BlockLayout layout;
  // Kept in 64 bits so that a high load address or a large offset cannot wrap around and slip
  // through the range check below.
  std::uint64_t at = load;
  std::uint32_t listingOffset = 0;
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const ListingBlock& b = blocks[index];
    if (!offsets.empty()) {
      // As the image lays them out: each block where its code lies, counted from the first.
      if (std::uint64_t{load} + offsets[index] < at && index > 0)
        return fail("block " + b.name + " lies before the block ahead of it in the image");
      at = std::uint64_t{load} + offsets[index];
    } else if (index > 0) {
      // Adds the gap and rounds up to a multiple of 16: if at + kBlockGap is 0x9D000104, the block
      // starts at 0x9D000110.
      at = (at + kBlockGap + 15) / 16 * 16;
    }
    const std::uint64_t bytes = std::uint64_t{b.words.size()} * 4;
    // Runs before the addresses are narrowed to 32 bits. A block may end exactly at flash's end,
    // since end is one past its last word.
    if (at < kFlashBase + kHostTableSize || at + bytes > std::uint64_t{kFlashBase} + kFlashSize) {
      return fail("block " + b.name + " (" + std::to_string(bytes) + " bytes) at " + Hex32(at) +
                  " does not fit in program flash between the host table's end " + Hex32(kFlashBase + kHostTableSize) +
                  " and " + Hex32(kFlashBase + kFlashSize));
    }
    layout.places_.push_back(BlockPlace{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + bytes),
                                        static_cast<std::uint32_t>(at + std::uint64_t{b.entryWord} * 4), listingOffset});
    at += bytes;
    // Grows by code bytes alone, without gaps: blocks of 0x40 and 0x20 bytes get the listing
    // offsets 0 and 0x40 wherever they are loaded.
    listingOffset += static_cast<std::uint32_t>(bytes);
  }
  layout.blocks_ = std::move(blocks);
  return layout;
}

// end is exclusive, so an address in the gap right after a block belongs to none, and a block
// without words holds no address.
std::optional<std::size_t> BlockLayout::BlockAt(std::uint64_t address) const {
  for (std::size_t b = 0; b < places_.size(); ++b) {
    if (address >= places_[b].start && address < places_[b].end) return b;
  }
  return std::nullopt;
}

bool BlockLayout::IsBlockEntry(std::uint32_t address) const {
  std::optional<std::size_t> b = BlockAt(address);
  return b && places_[*b].entry == address;
}

std::size_t BlockLayout::LineOf(std::uint32_t address) const {
  const std::optional<std::size_t> b = BlockAt(address);
  if (!b) return 0;
  const std::vector<std::uint32_t>& lines = blocks_[*b].wordLines;
  // Dividing by 4 maps an address inside a word to that word. wordLines may be shorter than the
  // block's words, and the line is then 0.
  const std::size_t word = (address - places_[*b].start) / 4;
  return word < lines.size() ? lines[word] : 0;
}

std::optional<std::uint32_t> BlockLayout::WordAt(std::uint32_t address) const {
  const std::optional<std::size_t> b = BlockAt(address);
  if (!b) return std::nullopt;
  return blocks_[*b].words[(address - places_[*b].start) / 4];
}

std::uint32_t BlockLayout::LoadedWord(std::uint32_t address) const {
  if (std::optional<std::uint32_t> word = WordAt(address)) return *word;
  if (address >= kStubBase && address < kStubBase + kSlotCount * kStubSize)
    return (address - kStubBase) % kStubSize == 0 ? kJrRa : kNop;
  return kErasedWord;
}

void BlockLayout::SetWord(std::uint32_t address, std::uint32_t word) {
  // The result is used untested, so the caller must know that a block holds address. WordAt and
  // LoadedWord return the new word from then on.
  const std::size_t b = *BlockAt(address);
  blocks_[b].words[(address - places_[b].start) / 4] = word;
}

std::string BlockLayout::FunctionAt(std::uint32_t address) const {
  std::optional<std::size_t> b = BlockAt(address);
  if (!b) return "";
  std::string name = blocks_[*b].name;
  std::uint32_t best = 0;
  // Looks at all functions, so they need not be sorted: the greatest start at or before address
  // wins, and the later entry wins a tie. With functions at offsets 0 and 0x20, offset 0x1C
  // belongs to the first and 0x24 to the second.
  for (const ListingFunction& f : blocks_[*b].functions) {
    const std::uint32_t start = places_[*b].start + f.wordOffset * 4;
    if (start <= address && start >= best) {
      best = start;
      name = f.name;
    }
  }
  return name;
}

// The block the relative jump at a loaded address, from block from, aimed at when it went to
// target; nullopt when no block (or more than one) fits.
std::optional<std::size_t> BlockLayout::JoinBlockAimedAt(std::size_t from, std::uint64_t target) const {
  // Built on the first call although the method is const, which is why joinReach_ is mutable.
  if (!joinReach_) {
    std::vector<std::uint32_t> offsets;
    for (const BlockPlace& place : places_) offsets.push_back(place.listingOffset);
    joinReach_ = std::make_unique<JoinReach>(blocks_, offsets);
  }
  // Turns the loaded target into a listing position by its distance from the start of from. With
  // from at 0x9D001000 and listing offset 0x40, the target 0x9D000FF0 gives 0x40 - 0x10 = 0x30.
  // Signed, since a jump far enough back gives a negative position.
  const std::int64_t aim = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(target) -
                           std::int64_t{places_[from].start};
  return joinReach_->BlockAimedAt(from, aim);
}

std::optional<std::size_t> BlockLayout::BlockReached(std::size_t from, std::uint64_t address,
                                                     std::optional<std::uint32_t> jump) const {
  // The test that from holds the jump comes first and makes the use of WordAt's result valid. Only
  // relative branches take this path; if no single block fits, the search goes on below.
  if (jump && BlockAt(*jump) == from && mips::Decode(*WordAt(*jump), *jump).kind == mips::Kind::Branch) {
    if (std::optional<std::size_t> aimed = JoinBlockAimedAt(from, address)) return aimed;
  }
  const std::int64_t offset = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(address) -
                              std::int64_t{places_[from].start};
  // Looks for the block that would lie at that distance if there were no gaps. With blocks of 0x40
  // and 0x20 bytes, leaving the first for its start + 0x44 finds the second, which covers 0x40 to
  // 0x60, although the loaded address may lie in the gap.
  for (std::size_t b = 0; b < places_.size(); ++b) {
    const std::int64_t begin = places_[b].listingOffset;
    if (b != from && offset >= begin && offset < begin + (places_[b].end - places_[b].start)) return b;
  }
  // Comes last, for an address that fits no other block by distance but does lie in a loaded one,
  // such as an absolute jump's target.
  std::optional<std::size_t> at = BlockAt(address);
  if (at == from) return std::nullopt;
  return at;
}

}  // namespace cfsim

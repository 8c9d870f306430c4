// Where the blocks of a listing lie in program flash, and what lies at a loaded address: which
// block, which function, which of the listing's lines and words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "listing/listing_reader.h"
#include "sim_error.h"

namespace cfsim {

class JoinReach;

// Where a loaded block sits in program flash.
struct BlockPlace {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // one past its last word
  std::uint32_t entry = 0;
  std::uint32_t listingOffset = 0;  // bytes before it when the blocks follow each other without gaps
};

class BlockLayout {
 public:
  // The first block at the load address and each next one after the one before it, past a gap
  // of erased flash; or, with one offset per block (an image's layout), each block at its offset
  // from the load address. Every block lies between the host table's end and flash's end.
  static SimResult<BlockLayout> Place(std::vector<ListingBlock> blocks, std::uint32_t loadAddress,
                                      std::span<const std::uint32_t> offsets = {});

  BlockLayout();
  BlockLayout(BlockLayout&&) noexcept;
  BlockLayout& operator=(BlockLayout&&) noexcept;
  ~BlockLayout();

  const std::vector<ListingBlock>& Blocks() const { return blocks_; }
  const std::vector<BlockPlace>& Places() const { return places_; }

  // The index of the block that holds address, if any.
  std::optional<std::size_t> BlockAt(std::uint64_t address) const;
  // Whether address is the entry of the block that holds it (where BASIC calls a block).
  bool IsBlockEntry(std::uint32_t address) const;
  // The listing's line that holds the word at address, 0 when no block holds it.
  std::size_t LineOf(std::uint32_t address) const;
  // The listing's word at address, when a block holds it.
  std::optional<std::uint32_t> WordAt(std::uint32_t address) const;
  // The word the code finds loaded at address: a block's word of the listing, a host service
  // stub's (jr ra and its delay slot), else erased flash.
  std::uint32_t LoadedWord(std::uint32_t address) const;
  // Puts word in the listing's place at address, which a block holds (a debugger's write).
  void SetWord(std::uint32_t address, std::uint32_t word);
  // The function whose code holds address (the last that starts at or before it), the block's
  // name before its first function; "" when no block holds it.
  std::string FunctionAt(std::uint32_t address) const;

  // The block that execution leaving block from for address meant to reach: the block a
  // relative jump (the branch at jump) aimed at; else the block at the address's distance from
  // block from in the listing; else the loaded block at address. nullopt for block from itself
  // or none.
  std::optional<std::size_t> BlockReached(std::size_t from, std::uint64_t address,
                                          std::optional<std::uint32_t> jump) const;

 private:
  std::optional<std::size_t> JoinBlockAimedAt(std::size_t from, std::uint64_t target) const;

  std::vector<ListingBlock> blocks_;
  std::vector<BlockPlace> places_;
  mutable std::unique_ptr<JoinReach> joinReach_;  // made when a jump between Join blocks needs it
};

}  // namespace cfsim

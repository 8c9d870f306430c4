// Which block of a Join listing a relative call aimed at. The blocks of a Join listing followed
// each other in the image, without main, which a Join listing leaves out: a relative call (BAL)
// from one block to another keeps the distance it had in the image, main's words included when
// main lay between the two. So the block a call aimed at is found by trying each place main may
// have had (before each block) and each size that would make the call land on a function, and
// keeping what every relative call of the listing agrees with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "listing/listing_reader.h"

namespace cfsim {

class JoinReach {
 public:
  // The blocks as loaded, each at its offset when they follow each other without gaps.
  JoinReach(const std::vector<ListingBlock>& blocks, const std::vector<std::uint32_t>& listingOffsets);

  // The block a relative jump of block `from` aimed at when it reached the listing offset aim
  // (where it lands when the blocks follow each other without gaps); nullopt when no block (or
  // more than one) fits.
  std::optional<std::size_t> BlockAimedAt(std::size_t from, std::int64_t aim) const;

 private:
  struct RelativeCall {
    std::size_t block;
    std::int64_t target;  // listing offset it reaches at the distance it had in the image
  };

  std::optional<std::size_t> StartBlock(std::int64_t listingOffset) const;
  // Whether main of this size, before some block from lo to hi, lets every call land on a
  // function. Worked out once for each size, over every place, in time linear in the listing.
  bool AnyPlaceAgrees(std::size_t lo, std::size_t hi, std::int64_t mainSize) const;
  std::vector<std::uint32_t> PlacesThatAgree(std::int64_t mainSize) const;

  std::size_t blockCount_ = 0;
  std::vector<std::pair<std::int64_t, std::size_t>> starts_;   // every function start, with its block
  std::unordered_map<std::int64_t, std::size_t> startBlock_;  // the same, by listing offset
  std::vector<RelativeCall> calls_;                           // the calls that leave their block
  // For each size of main tried: how many places up to each place agree (a prefix count).
  mutable std::unordered_map<std::int64_t, std::vector<std::uint32_t>> agreeing_;
};

}  // namespace cfsim

#include "engine/join_reach.h"

#include <algorithm>

#include "mips/decoder.h"

namespace cfsim {

JoinReach::JoinReach(const std::vector<ListingBlock>& blocks, const std::vector<std::uint32_t>& listingOffsets)
    : blockCount_(blocks.size()) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::int64_t base = listingOffsets[b];
    starts_.emplace_back(base + std::int64_t{blocks[b].entryWord} * 4, b);
    for (const ListingFunction& f : blocks[b].functions) starts_.emplace_back(base + std::int64_t{f.wordOffset} * 4, b);
    const std::int64_t end = base + static_cast<std::int64_t>(blocks[b].words.size()) * 4;
    for (std::size_t i = 0; i < blocks[b].words.size(); ++i) {
      // Decoded at its offset (kept positive, as a jump back from the first block must be).
      constexpr std::int64_t kOffsetBase = 0x10000000;
      const std::int64_t at = base + static_cast<std::int64_t>(i) * 4;
      const mips::Instruction ins = mips::Decode(blocks[b].words[i], static_cast<std::uint32_t>(kOffsetBase + at));
      if (ins.kind != mips::Kind::Branch || !ins.links || !ins.target) continue;
      const std::int64_t target = static_cast<std::int64_t>(*ins.target) - kOffsetBase;
      if (target >= base && target < end) continue;
      calls_.push_back(RelativeCall{b, target});
    }
  }
  for (const auto& [offset, block] : starts_) startBlock_.emplace(offset, block);
}

std::optional<std::size_t> JoinReach::StartBlock(std::int64_t listingOffset) const {
  auto it = startBlock_.find(listingOffset);
  if (it == startBlock_.end()) return std::nullopt;
  return it->second;
}

// Main before block g (1 <= g < blocks) moves every block from g on by its size in the image.
// A call lands on a function when the function's image offset is the call's: each call allows
// a few ranges of g, and a place agrees when every call allows it. Empty when none does.
std::vector<std::uint32_t> JoinReach::PlacesThatAgree(std::int64_t mainSize) const {
  const std::size_t n = blockCount_;
  std::vector<std::int64_t> allowed(n + 1, 0);  // difference array over the places 1 .. n-1
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const RelativeCall& c : calls_) {
    ranges.clear();
    // A function at the call's own distance, on main's same side as the caller.
    if (std::optional<std::size_t> b1 = StartBlock(c.target)) {
      const std::size_t lo = std::min(*b1, c.block), hi = std::max(*b1, c.block);
      if (lo >= 1) ranges.emplace_back(1, lo);
      if (hi + 1 <= n - 1) ranges.emplace_back(hi + 1, n - 1);
    }
    // The caller before main, the function after it: main's size further on.
    if (std::optional<std::size_t> b2 = StartBlock(c.target - mainSize); b2 && *b2 > c.block)
      ranges.emplace_back(c.block + 1, *b2);
    // The caller after main, the function before it.
    if (std::optional<std::size_t> b3 = StartBlock(c.target + mainSize); b3 && *b3 < c.block)
      ranges.emplace_back(*b3 + 1, c.block);
    if (ranges.empty()) return {};  // this call lands on no function wherever main was
    std::sort(ranges.begin(), ranges.end());
    std::size_t covered = 0;  // the ranges merged, so that a place is counted once per call
    for (auto [lo, hi] : ranges) {
      lo = std::max(lo, covered + 1);
      if (lo > hi) continue;
      ++allowed[lo];
      --allowed[hi + 1];
      covered = hi;  // a range inside an earlier one was skipped above, so this only grows
    }
  }
  std::vector<std::uint32_t> agreeing(n + 1, 0);
  std::int64_t count = 0;
  for (std::size_t g = 1; g < n; ++g) {
    count += allowed[g];
    agreeing[g] = agreeing[g - 1] + (count == static_cast<std::int64_t>(calls_.size()) ? 1 : 0);
  }
  return agreeing;
}

bool JoinReach::AnyPlaceAgrees(std::size_t lo, std::size_t hi, std::int64_t mainSize) const {
  auto it = agreeing_.find(mainSize);
  if (it == agreeing_.end()) it = agreeing_.emplace(mainSize, PlacesThatAgree(mainSize)).first;
  const std::vector<std::uint32_t>& agreeing = it->second;
  return !agreeing.empty() && agreeing[hi] - agreeing[lo - 1] > 0;
}

std::optional<std::size_t> JoinReach::BlockAimedAt(std::size_t from, std::int64_t aim) const {
  // A function at the distance the call has in the listing: main did not lie between.
  if (std::optional<std::size_t> exact = StartBlock(aim); exact && *exact != from) return exact;
  std::optional<std::size_t> found;
  for (const auto& [start, block] : starts_) {
    if (block == from || found == block) continue;
    // Main lay between the caller and the function: before one of the blocks after the first of
    // the two, up to the second; the call then spans main's size too.
    const bool later = block > from;
    const std::int64_t mainSize = later ? aim - start : start - aim;
    if (mainSize <= 0 || mainSize % 4 != 0) continue;
    const std::size_t lo = (later ? from : block) + 1, hi = later ? block : from;
    if (!AnyPlaceAgrees(lo, hi, mainSize)) continue;
    if (found) return std::nullopt;  // two blocks fit: say neither
    found = block;
  }
  return found;
}

}  // namespace cfsim

// Which Join block a relative call aimed at, with main's words left out between two blocks.
#include "engine/join_reach.h"

#include <gtest/gtest.h>

namespace cfsim {
namespace {

constexpr std::uint32_t kNop = 0x00000000;
constexpr std::uint32_t kReturn = 0x03E00008;

// BAL from the listing offset at to the listing offset target.
std::uint32_t Bal(std::int64_t at, std::int64_t target) {
  return 0x04110000u | (static_cast<std::uint32_t>((target - at - 4) / 4) & 0xFFFF);
}

struct Layout {
  std::vector<ListingBlock> blocks;
  std::vector<std::uint32_t> offsets;
};

// Blocks one after the other in the listing, each a call (or a nop), its slot, a return, its
// slot, and as many nops after them as its padding says.
Layout Blocks(const std::vector<std::optional<std::int64_t>>& callTargets, const std::vector<std::size_t>& padding) {
  Layout l;
  std::int64_t at = 0;
  for (std::size_t b = 0; b < callTargets.size(); ++b) {
    ListingBlock block;
    block.name = "b" + std::to_string(b);
    block.words = {callTargets[b] ? Bal(at, *callTargets[b]) : kNop, kNop, kReturn, kNop};
    block.words.resize(block.words.size() + padding[b], kNop);
    l.blocks.push_back(block);
    l.offsets.push_back(static_cast<std::uint32_t>(at));
    at += static_cast<std::int64_t>(block.words.size()) * 4;
  }
  return l;
}

TEST(JoinReach, FindsTheBlockACallAimedAtAcrossMainsLeftOutWords) {
  // Starts at 0, 16, 32 and 56. Main (12 bytes) lay between b1 and b3 in the image: b0's call to
  // b1 keeps its distance, b1's call to b3 and b3's call back to b0 span main's words too.
  const std::int64_t main = 12;
  const Layout l = Blocks({16, 56 + main, std::nullopt, 0 - main}, {0, 0, 2, 0});
  const JoinReach reach(l.blocks, l.offsets);
  EXPECT_EQ(reach.BlockAimedAt(0, 16), 1u);         // at its distance in the listing
  EXPECT_EQ(reach.BlockAimedAt(1, 56 + main), 3u);  // b2 with a main of 36 would miss b3's call
  EXPECT_EQ(reach.BlockAimedAt(3, -main), 0u);      // back across main
}

TEST(JoinReach, SaysNeitherWhenTwoBlocksOrNoneFit) {
  // Blocks of one size and no call to pin main down: 40 is 8 bytes past b2, or 24 past b1.
  const Layout loose = Blocks({std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {0, 0, 0, 0});
  const JoinReach any(loose.blocks, loose.offsets);
  EXPECT_EQ(any.BlockAimedAt(0, 40), std::nullopt);
  // A call that lands on no function wherever main was makes every place wrong.
  const Layout stuck = Blocks({std::nullopt, 6, std::nullopt, std::nullopt}, {0, 0, 0, 0});
  const JoinReach none(stuck.blocks, stuck.offsets);
  EXPECT_EQ(none.BlockAimedAt(0, 40), std::nullopt);
}

}  // namespace
}  // namespace cfsim

// The block layout alone: where blocks are placed in program flash, and what lies at an address.
#include "engine/block_layout.h"

#include <gtest/gtest.h>

#include "engine/memory_map.h"

namespace cfsim {
namespace {

// Places small made-up blocks with BlockLayout::Place and checks the addresses and listing offsets
// they get, the input it refuses and the answers it gives about an address. The words and line
// numbers of a block count up from fixed bases, so an expected value shows which index was looked
// up. Addresses are worked out from kDefaultLoadAddress or read back from Places(). No instruction
// is run here: the words are plain data.
constexpr std::uint32_t kReturn = 0x03E00008;

ListingBlock Block(std::string name, std::size_t words, std::uint32_t entryWord = 0) {
  ListingBlock b;
  b.name = std::move(name);
  b.entryWord = entryWord;
  for (std::size_t i = 0; i < words; ++i) {
    b.words.push_back(static_cast<std::uint32_t>(0x24020000 + i));  // addiu v0, zero, i
    b.wordLines.push_back(static_cast<std::uint32_t>(10 + i));
  }
  return b;
}

TEST(BlockLayout, PlacesEachBlockAfterTheOneBeforePastAGapOnSixteenBytes) {
  SimResult<BlockLayout> layout =
      BlockLayout::Place({Block("first", 3, 1), Block("second", 5, 2), Block("third", 1)}, kDefaultLoadAddress);
  ASSERT_TRUE(layout) << layout.error().message;
  const std::vector<BlockPlace>& p = layout->Places();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].start, kDefaultLoadAddress);
  EXPECT_EQ(p[0].end, kDefaultLoadAddress + 12);
  EXPECT_EQ(p[0].entry, kDefaultLoadAddress + 4);
  // Adding 15 before the whole-number division rounds up to a multiple of 16 and leaves an exact
  // multiple alone: 20 gives 35 / 16 * 16 = 32, and 32 stays 32.
  EXPECT_EQ(p[1].start, (kDefaultLoadAddress + 12 + kBlockGap + 15) / 16 * 16);
  EXPECT_EQ(p[1].entry, p[1].start + 8);
  EXPECT_EQ(p[2].start, (p[1].end + kBlockGap + 15) / 16 * 16);
  // The listing offsets count the words alone, as if the blocks followed each other.
  EXPECT_EQ(p[1].listingOffset, 12u);
  // The two blocks ahead hold 3 + 5 = 8 words, which is 32 bytes.
  EXPECT_EQ(p[2].listingOffset, 32u);
}

TEST(BlockLayout, PlacesBlocksAtTheImagesOffsets) {
  // Given offsets replace the gap rule: b goes to 0x40 although a's four words end at 0x10. The
  // listing offset still comes from a's size, 16 bytes.
  const std::vector<std::uint32_t> offsets = {0, 0x40};
  SimResult<BlockLayout> layout = BlockLayout::Place({Block("a", 4), Block("b", 2)}, kDefaultLoadAddress, offsets);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->Places()[1].start, kDefaultLoadAddress + 0x40);
  EXPECT_EQ(layout->Places()[1].listingOffset, 16u);
}

TEST(BlockLayout, RefusesWhatCannotBeLoaded) {
  // In the case that uses this, a is 16 bytes long, so offset 4 puts b inside it.
  const std::vector<std::uint32_t> overlapping = {0, 4};
  const std::vector<std::uint32_t> one = {0};
  // An empty offsets list means that no image layout is given, so it is not a count mismatch for a
  // listing with one block. The last case would end at 0x9D07FFF8 + 16 = 0x9D080008, eight bytes
  // past the end of flash.
  struct Case {
    std::vector<ListingBlock> blocks;
    std::uint32_t load;
    std::vector<std::uint32_t> offsets;
    std::string message;
  } cases[] = {
      {{}, kDefaultLoadAddress, {}, "no block to load"},
      {{Block("a", 1)}, kDefaultLoadAddress + 2, {}, "load address 0x9D030002 is not word-aligned"},
      {{Block("a", 4), Block("b", 1)}, kDefaultLoadAddress, one, "the image's layout names 1 blocks, the listing has 2"},
      {{Block("a", 4), Block("b", 1)}, kDefaultLoadAddress, overlapping,
       "block b lies before the block ahead of it in the image"},
      {{Block("a", 1)}, kFlashBase + 0x80, {},
       "block a (4 bytes) at 0x9D000080 does not fit in program flash between the host table's end 0x9D000100 and "
       "0x9D080000"},
      {{Block("big", 4)}, kFlashBase + kFlashSize - 8, {},
       "block big (16 bytes) at 0x9D07FFF8 does not fit in program flash between the host table's end 0x9D000100 "
       "and 0x9D080000"},
  };
  for (const Case& c : cases) {
    SimResult<BlockLayout> layout = BlockLayout::Place(c.blocks, c.load, c.offsets);
    ASSERT_FALSE(layout) << c.message;
    // The whole text is compared, so a change to the wording or the number format needs the same
    // change in the table.
    EXPECT_EQ(layout.error().message, c.message);
  }
}

TEST(BlockLayout, SaysWhatLiesAtAnAddress) {
  ListingBlock a = Block("pair", 6);
  // main starts at word 3, which is byte 12, so byte 8 still belongs to helper.
  a.functions = {{"helper", 0, 3}, {"main", 3, 7}};
  ListingBlock b = Block("other", 2);
  SimResult<BlockLayout> layout = BlockLayout::Place({a, b}, kDefaultLoadAddress);
  ASSERT_TRUE(layout);
  const std::uint32_t start = layout->Places()[0].start;
  const std::uint32_t second = layout->Places()[1].start;
  // Byte 20 is the sixth and last word; the block's range ends before byte 24.
  EXPECT_EQ(layout->BlockAt(start + 20), 0u);
  EXPECT_EQ(layout->BlockAt(start + 24), std::nullopt);  // the gap
  EXPECT_EQ(layout->BlockAt(second), 1u);
  EXPECT_TRUE(layout->IsBlockEntry(second));
  EXPECT_FALSE(layout->IsBlockEntry(second + 4));
  EXPECT_EQ(layout->LineOf(start + 8), 12u);
  EXPECT_EQ(layout->LineOf(start + 24), 0u);
  EXPECT_EQ(layout->WordAt(start + 4), 0x24020001u);
  EXPECT_EQ(layout->WordAt(start - 4), std::nullopt);
  EXPECT_EQ(layout->FunctionAt(start + 8), "helper");
  EXPECT_EQ(layout->FunctionAt(start + 12), "main");
  EXPECT_EQ(layout->FunctionAt(second + 4), "other");  // a block without function lines
  EXPECT_EQ(layout->FunctionAt(start + 24), "");
  // The checks on layout must come before this move, since its contents pass to changed.
  BlockLayout changed = std::move(*layout);
  changed.SetWord(second + 4, kReturn);
  EXPECT_EQ(changed.WordAt(second + 4), kReturn);
  // The new word must show in the block's own words as well as through WordAt, or the two views
  // would disagree.
  EXPECT_EQ(changed.Blocks()[1].words[1], kReturn);
}

TEST(BlockLayout, ExecutionLeavingABlockReachesTheBlockAtItsListingDistance) {
  // In the listing a covers bytes 0 to 15, b 16 to 31 and c 32 to 47; in flash the gaps push them
  // further apart.
  SimResult<BlockLayout> layout = BlockLayout::Place({Block("a", 4), Block("b", 4), Block("c", 4)}, kDefaultLoadAddress);
  ASSERT_TRUE(layout);
  const std::vector<BlockPlace>& p = layout->Places();
  // 20 bytes past a's start is b's second word in the listing, wherever b was loaded.
  EXPECT_EQ(layout->BlockReached(0, p[0].start + 20, std::nullopt), 1u);
  // 36 - 32 = 4, the second word of c.
  EXPECT_EQ(layout->BlockReached(0, p[0].start + 36, std::nullopt), 2u);
  // Back into itself, or nowhere: none; else the loaded block at the address.
  EXPECT_EQ(layout->BlockReached(0, p[0].start + 4, std::nullopt), std::nullopt);
  EXPECT_EQ(layout->BlockReached(0, p[0].start - 0x1000, std::nullopt), std::nullopt);
  // b starts at listing byte 16, and the distance from there to this address leads beyond byte 47,
  // so the block loaded at the address is the answer.
  EXPECT_EQ(layout->BlockReached(1, p[2].start + 4, std::nullopt), 2u);  // past the listing's end
}

}  // namespace
}  // namespace cfsim

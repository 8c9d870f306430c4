#include "hex_word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>


namespace cfconv {
namespace {

TEST(ReadHexWord, ReadsLittleEndianAndZeroFillsPastTheEnd) {
  const std::vector<std::uint8_t> bytes = {0x08, 0x00, 0xE0, 0x03, 0x00, 0x00, 0x00, 0x00, 0xAB, 0x0C};
  EXPECT_EQ(ReadHexWord(bytes, 0), 0x03E00008u);
  EXPECT_EQ(ReadHexWord(bytes, 4), 0u);
  EXPECT_EQ(ReadHexWord(bytes, 8), 0x00000CABu);  // two bytes left: the missing ones read as 00
  EXPECT_EQ(ReadHexWord(bytes, 12), 0u);
}

TEST(CallTarget, KeepsTheRegionOfTheTextSection) {
  EXPECT_EQ(CallTarget(0x0F400000, 0x9D000000), 0x9D000000u);
  EXPECT_EQ(CallTarget(0x0F4000C7, 0x9D000000), 0x9D00031Cu);
  EXPECT_EQ(CallTarget(0x0F400058, 0x9D000000), 0x9D000160u);
  // The jal itself reaches 0x9D100000, so this result alone cannot show that the call left the
  // region; CheckCall reports the full target.
  EXPECT_EQ(CallTarget(0x0F440000, 0x9D000000), 0x9D000000u);  // the 1 MB digit is lost
}

TEST(WordDistance, CountsWordsBetweenOffsetsInTheRegion) {
  EXPECT_EQ(WordDistance(0x9D0006ACu, 0x9D000000u), 427);
  EXPECT_EQ(WordDistance(0x9D000358u, 0x9D000160u), 126);
  EXPECT_EQ(WordDistance(0x9D100358u, 0x9D000160u), 126);  // the 1 MB digit does not count
  EXPECT_EQ(WordDistance(0x9D000000u, 0x9D000100u), -64);
}

// A branch offset counts from the delay slot, one word after the bal, hence the extra -1: 126
// gives -127, or FF81. The last two cases fill the signed 16-bit field to its ends.
TEST(MakeBalWord, EncodesMinusDMinusOne) {
  const std::pair<std::int64_t, std::uint32_t> cases[] = {
      {0, 0x0411FFFF},  {1, 0x0411FFFE},      {-1, 0x04110000},      {126, 0x0411FF81},
      {-64, 0x0411003F}, {32767, 0x04118000}, {-32768, 0x04117FFF}};
  for (auto [d, word] : cases) EXPECT_EQ(MakeBalWord(0x0411FFFF, d), word) << d;
}

TEST(RelocateWord, RewritesOnlyFlashCalls) {
  EXPECT_EQ(RelocateWord(0x0C000000, 0x9D000000, 0x9D000000), 0x0C000000u);
  // The highest word below 0x0F400000, where rewriting begins.
  EXPECT_EQ(RelocateWord(0x0F3FFFFF, 0x9D000000, 0x9D000000), 0x0F3FFFFFu);
  EXPECT_EQ(RelocateWord(0x0F400058, 0x9D000358, 0x9D000000), 0x0411FF81u);
  EXPECT_EQ(RelocateWord(0x0F4000D6, 0x9D000358, 0x9D000000), 0x0411FFFFu);  // a call to itself
  EXPECT_EQ(RelocateWord(0x0F400100, 0x9D000000, 0x9D000000), 0x041100FFu);  // forward
}

TEST(CheckCall, FlagsCallsABalCannotReach) {
  struct Case {
    std::uint32_t word, address, text;
    std::uint32_t target;
    bool expressible;
  } cases[] = {
      {0x0F400058, 0x9D000358, 0x9D000000, 0x9D000160, true},
      {0x0F440000, 0x9D000000, 0x9D000000, 0x9D100000, false},  // another 1 MB region
      {0x0F408001, 0x9D000000, 0x9D000000, 0x9D020004, false},  // 32768 words past the delay slot
      {0x0F408000, 0x9D000000, 0x9D000000, 0x9D020000, true},   // 32767 words: the limit
      {0x0F400000, 0x9D01FFFC, 0x9D000000, 0x9D000000, true},   // 32768 words back: the limit
      {0x0F400000, 0x9D020000, 0x9D000000, 0x9D000000, false},
  };
  for (const auto& c : cases) {
    CallCheck check = CheckCall(c.word, c.address, c.text);
    EXPECT_EQ(check.jalTarget, c.target) << ToHexWord(c.word) << " at " << ToHexWord(c.address);
    EXPECT_EQ(check.expressible, c.expressible) << ToHexWord(c.word) << " at " << ToHexWord(c.address);
  }
}

TEST(ToHexWord, WritesEightUpperCaseDigits) {
  // Every digit value in every position, and a spread of other values.
  std::vector<std::uint32_t> values = {0, 0xFFFFFFFF, 0x0F400058, 0x9D0006AC, 0xA0000000};
  for (int position = 0; position < 8; ++position)
    for (std::uint32_t digit = 0; digit < 16; ++digit) values.push_back(digit << (4 * position));
  for (std::uint32_t v = 1; v < 0xFFFFFFF0u / 7919u; v += 1u << 20) values.push_back(v * 7919u);
  for (std::uint32_t value : values) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08X", value);
    EXPECT_EQ(ToHexWord(value), expected);
    char portable[9] = {};
    FormatHexWordPortable(value, portable);  // the way without SSE2, on every processor
    EXPECT_STREQ(portable, expected);
  }
}

}  // namespace
}  // namespace cfconv

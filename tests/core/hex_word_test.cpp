#include "hex_word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "test_log.h"

namespace cfconv {
namespace {

using testing::SourceOf;

TEST(ReadHexWord, ReadsLittleEndianAndZeroFillsPastTheEnd) {
  SourceFile source = SourceOf({0x08, 0x00, 0xE0, 0x03, 0x00, 0x00, 0x00, 0x00, 0xAB, 0x0C});
  EXPECT_EQ(ReadHexWord(source), "03E00008");
  EXPECT_EQ(ReadHexWord(source), "00000000");
  EXPECT_EQ(ReadHexWord(source), "00000CAB");  // two bytes left: the missing ones read as 00
  EXPECT_EQ(source.position, 12u);
  EXPECT_EQ(ReadHexWord(source), "00000000");
}

TEST(ReadNumbers, CombineBytesLittleEndian) {
  SourceFile source = SourceOf({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF});
  EXPECT_EQ(ReadU16(source), 0x1234);
  EXPECT_EQ(ReadU32(source), 0x12345678u);
  EXPECT_EQ(ReadU32(source), 0x000000FFu);  // three bytes from past the end read as 0
}

TEST(AdvanceAddress, AddsFourWithCarriesAndWrap) {
  const std::pair<const char*, const char*> cases[] = {
      {"9D00001C", "9D000020"}, {"9D0000FC", "9D000100"}, {"9D00FFFC", "9D010000"},
      {"9D000009", "9D00000D"}, {"9FFFFFFC", "A0000000"}, {"FFFFFFFC", "00000000"},
      {"00000000", "00000004"}, {"9D000008", "9D00000C"}};
  for (auto [in, out] : cases) EXPECT_EQ(AdvanceAddress(in), out) << in;
}

TEST(CallTarget, KeepsTheRegionOfTheTextSection) {
  EXPECT_EQ(CallTarget("0F400000", "9D000000"), "9D000000");
  EXPECT_EQ(CallTarget("0F4000C7", "9D000000"), "9D00031C");
  EXPECT_EQ(CallTarget("0F400058", "9D000000"), "9D000160");
  EXPECT_EQ(CallTarget("0F440000", "9D000000"), "9D000000");  // the 1 MB digit is lost
}

TEST(WordDistance, CountsWordsBetweenTails) {
  EXPECT_EQ(WordDistance("9D0006AC", "9D000000"), 427);
  EXPECT_EQ(WordDistance("", "9D000000"), 0);
  EXPECT_EQ(WordDistance("", "9D000100"), -64);
  EXPECT_EQ(WordDistance("9D000358", "9D000160"), 126);
}

TEST(MakeBalWord, EncodesMinusDMinusOne) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0411FFFF"},  {1, "0411FFFE"},      {-1, "04110000"},      {126, "0411FF81"},
      {-64, "0411003F"}, {32767, "04118000"}, {-32768, "04117FFF"}};
  for (auto [d, word] : cases) EXPECT_EQ(MakeBalWord("0411FFFF", d), word) << d;
}

TEST(RelocateWord, RewritesOnlyFlashCalls) {
  EXPECT_EQ(RelocateWord("0C000000", "9D000000", "9D000000"), "0C000000");
  EXPECT_EQ(RelocateWord("0F3FFFFF", "9D000000", "9D000000"), "0F3FFFFF");
  EXPECT_EQ(RelocateWord("0F400058", "9D000358", "9D000000"), "0411FF81");
  EXPECT_EQ(RelocateWord("0F4000D6", "9D000358", "9D000000"), "0411FFFF");  // a call to itself
  EXPECT_EQ(RelocateWord("0F400100", "9D000000", "9D000000"), "041100FF");  // forward
}

TEST(CheckCall, FlagsCallsABalCannotReach) {
  struct Case {
    const char *word, *address, *text;
    std::uint32_t target;
    bool expressible;
  } cases[] = {
      {"0F400058", "9D000358", "9D000000", 0x9D000160, true},
      {"0F440000", "9D000000", "9D000000", 0x9D100000, false},  // another 1 MB region
      {"0F408001", "9D000000", "9D000000", 0x9D020004, false},  // 32768 words past the delay slot
      {"0F408000", "9D000000", "9D000000", 0x9D020000, true},   // 32767 words: the limit
      {"0F400000", "9D01FFFC", "9D000000", 0x9D000000, true},   // 32768 words back: the limit
      {"0F400000", "9D020000", "9D000000", 0x9D000000, false},
  };
  for (const auto& c : cases) {
    CallCheck check = CheckCall(c.word, c.address, c.text);
    EXPECT_EQ(check.jalTarget, c.target) << c.word << " at " << c.address;
    EXPECT_EQ(check.expressible, c.expressible) << c.word << " at " << c.address;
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
  }
}

// The operations on values give the values of the text operations' results.
TEST(HexWordValues, AgreeWithTheTextOperations) {
  const std::uint32_t words[] = {0x0C000000, 0x0F3FFFFF, 0x0F400000, 0x0F400058, 0x0F4000D6,
                                 0x0F408000, 0x0F408001, 0x0F440000, 0x0F4FFFFF, 0x27BDFFE8};
  const std::uint32_t addresses[] = {0x9D000000, 0x9D000358, 0x9D01FFFC, 0x9D020000, 0x9D0FFFFC,
                                     0x9D100000, 0xBFC00000, 0x00000000, 0xFFFFFFFC};
  const std::uint32_t textAddresses[] = {0x9D000000, 0x9D000100, 0x9D0F0000, 0x00000000};
  for (std::uint32_t word : words) {
    for (std::uint32_t address : addresses) {
      for (std::uint32_t text : textAddresses) {
        const HexWord w = ToHexWord(word), a = ToHexWord(address), t = ToHexWord(text);
        SCOPED_TRACE(w + " at " + a + " in " + t);
        EXPECT_EQ(ToHexWord(CallTarget(word, text)), CallTarget(w, t));
        EXPECT_EQ(WordDistance(address, text), WordDistance(a, t));
        EXPECT_EQ(ToHexWord(RelocateWord(word, address, text)), RelocateWord(w, a, t));
        const CallCheck byValue = CheckCall(word, address, text), byText = CheckCall(w, a, t);
        EXPECT_EQ(byValue.jalTarget, byText.jalTarget);
        EXPECT_EQ(byValue.expressible, byText.expressible);
      }
    }
  }
  for (std::int64_t d : {0, 1, -1, 126, -64, 32767, -32768, 40000, -40000})
    EXPECT_EQ(ToHexWord(MakeBalWord(0x0411FFFFu, d)), MakeBalWord("0411FFFF", d)) << d;
}

}  // namespace
}  // namespace cfconv

#include "hex_word.h"

#include <array>

namespace cfconv {

namespace {

// The BAL for a word distance of 0; its low half is the base of the offset computation.
constexpr std::uint32_t kBalTemplate = 0x0411FFFF;

// The value of each character as a hexadecimal digit, 0 for any other: a table, because the
// listing reads the address of every function (there can be 100 000) digit by digit.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return values;
}();

}  // namespace

HexWord ToHexWord(std::uint32_t value) {
  HexWord text(8, '0');
  FormatHexWord(value, text.data());
  return text;
}

std::uint32_t HexValue(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) value = (value << 4) | kDigitValues[static_cast<unsigned char>(c)];
  return value;
}

std::uint32_t CallTarget(std::uint32_t word, std::uint32_t textAddress) {
  return (textAddress & 0xFFF00000u) | ((word & 0xFFFFFu) * 4 & 0xFFFFFu);
}

std::int64_t WordDistance(std::uint32_t a, std::uint32_t b) {
  return (static_cast<std::int64_t>(a & 0xFFFFFu) - static_cast<std::int64_t>(b & 0xFFFFFu)) / 4;
}

std::uint32_t MakeBalWord(std::uint32_t templateWord, std::int64_t d) {
  std::int64_t v = static_cast<std::int64_t>(templateWord & 0xFFFFu) - d + 0x10000;
  return (templateWord & 0xFFFF0000u) | static_cast<std::uint32_t>(v & 0xFFFF);
}

std::uint32_t RelocateWord(std::uint32_t word, std::uint32_t address, std::uint32_t textAddress) {
  if (!IsFlashCall(word)) return word;
  return MakeBalWord(kBalTemplate, WordDistance(address, CallTarget(word, textAddress)));
}

CallCheck CheckCall(std::uint32_t word, std::uint32_t address, std::uint32_t textAddress) {
  CallCheck check;
  // A JAL keeps the top four bits of its delay slot's address and replaces the rest.
  check.jalTarget = ((address + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
  // A BAL branches from its delay slot by a signed 16-bit count of words.
  auto offset = static_cast<std::int16_t>(RelocateWord(word, address, textAddress) & 0xFFFF);
  std::uint32_t balTarget = address + 4 + static_cast<std::uint32_t>(offset) * 4;
  check.expressible = balTarget == check.jalTarget;
  return check;
}

}  // namespace cfconv

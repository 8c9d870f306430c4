// Words and addresses as text, and the rewriting of calls into program flash as BAL words.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mips/flash_call.h"
#include "types.h"

namespace cfconv {

// Calls into program flash are the ones the listing rewrites.
using mips::IsFlashCall;

// The HexWord of a 32-bit value: eight upper-case digits.
HexWord ToHexWord(std::uint32_t value);
// The same eight digits, written to out[0..7], without SSE2: for processors that lack it, and
// built into the tests on every processor, which hold FormatHexWord to it.
inline void FormatHexWordPortable(std::uint32_t value, char* out) {
  // Spread the eight nibbles over the eight bytes of x, the least significant nibble in the
  // lowest byte, then turn each into its digit: "0" + n, and 7 more for the letters A to F.
  std::uint64_t x = value;
  x = ((x & 0xFFFF0000u) << 16) | (x & 0x0000FFFFu);
  x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
  x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
  const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * 7;
  // Most significant digit first: the bytes of x in reverse order.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(x >> (56 - 8 * i));
}

// The same eight digits, written to out[0..7]. Inline: the listing walk calls it for every word.
inline void FormatHexWord(std::uint32_t value, char* out) {
#if defined(__SSE2__)
  // The four bytes most significant first, each split into its two nibbles, interleaved high
  // before low: the eight digit values in order. A digit is "0" + n, and 7 more for A to F.
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(value)));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(bytes, nibble);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i digits = _mm_unpacklo_epi8(high, low);
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)), _mm_set1_epi8(7));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_add_epi8(digits, _mm_add_epi8(letters, _mm_set1_epi8('0'))));
#else
  FormatHexWordPortable(value, out);
#endif
}

// The value of a HexWord (or of any hexadecimal text; "" reads as 0).
std::uint32_t HexValue(std::string_view text);

// The word at the offset: four bytes, little-endian; a byte past the end reads as 0 (the last
// word of a file that ends inside it).
inline std::uint32_t ReadHexWord(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    if (offset + i < bytes.size()) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

// The target of a flash call, in the 1 MB region of the text section's address.
std::uint32_t CallTarget(std::uint32_t word, std::uint32_t textAddress);
// The offset of a within its 1 MB region minus that of b, divided by 4 (signed): the last five
// hexadecimal digits of an address are its offset within the region.
std::int64_t WordDistance(std::uint32_t a, std::uint32_t b);
// The BAL word for a word distance d, from a template such as 0x0411FFFF.
std::uint32_t MakeBalWord(std::uint32_t templateWord, std::int64_t d);
// A flash call at an address rewritten as its BAL, any other word unchanged.
std::uint32_t RelocateWord(std::uint32_t word, std::uint32_t address, std::uint32_t textAddress);

// For a flash call at an address: the address it really jumps to, and whether the BAL that
// RelocateWord makes reaches that same address.
struct CallCheck {
  std::uint32_t jalTarget = 0;
  bool expressible = true;
};
CallCheck CheckCall(std::uint32_t word, std::uint32_t address, std::uint32_t textAddress);

}  // namespace cfconv

/*
 * Fills a text section with pseudo-random words from a fixed seed, so equal arguments give equal
 * words. Tables then overwrite some of them, before the text goes to the ELF builder. Their
 * recorded starts become object symbols.
 */
#include "bench_image.h"

#include <string>

#include "elf_builder.h"

namespace cfconv::bench {

std::vector<std::uint8_t> MakeBenchImage(std::uint32_t textBytes, int functions, int symbols, int tables) {
  using namespace cfconv::testing;
  const std::uint32_t base = 0x9D000000, words = textBytes / 4;
  std::vector<std::uint32_t> text(words);
  std::uint32_t state = 12345;
  for (std::uint32_t i = 0; i < words; ++i) {
    state = state * 1103515245u + 12345u;
    // One word in sixteen calls a nearby address (a JAL); the rest are ordinary instructions.
    std::uint32_t target = base + (i & ~0xFFFu) * 4;
    // The mask clears bits 26 and 27, so no random word has JAL's opcode, 3. Word 5013 calls the
    // start of its 4096-word block, 0x9D004000.
    text[i] = i % 16 == 5 ? 0x0C000000u | ((target >> 2) & 0x03FFFFFFu) : (state & 0xF3FFFFFFu);
  }
  // The tables' words: random, one in eight of the form of a call into program flash.
  constexpr std::uint32_t kTableWords = 32;
  // Needs functions above 0; words left over by the division follow the last stride.
  const std::uint32_t stride = words / functions;  // in words
  const std::uint32_t spacing = stride / (static_cast<std::uint32_t>(tables) + 1);
  std::vector<std::uint32_t> tableStarts;
  // Narrower spacing would let tables overlap, so none are made. With 262144 words, 101 functions
  // and 16 tables, stride is 2595, spacing 152, and the last table ends at word 2464 of its
  // function.
  for (int f = 0; f < functions && tables > 0 && spacing >= kTableWords; ++f) {
    for (int t = 1; t <= tables; ++t) {
      const std::uint32_t at = stride * static_cast<std::uint32_t>(f) + spacing * static_cast<std::uint32_t>(t);
      tableStarts.push_back(at);
      for (std::uint32_t k = 0; k < kTableWords; ++k) {
        state = state * 1103515245u + 12345u;
        text[at + k] = k % 8 == 3 ? 0x0F400000u | (state & 0xFFFFF) : state;
      }
    }
  }
  ElfBuilder elf;
  elf.Text(base, text);
  for (int f = 0; f < functions; ++f)
    elf.Function(f == functions - 1 ? "main" : "function_" + std::to_string(f), base + stride * 4 * f);
  for (std::uint32_t at : tableStarts) elf.Object("table_" + std::to_string(at), base + 4 * at, 4 * kTableWords);
  // Functions and tables count towards symbols; if they already reach it, no locals are added.
  for (int s = functions + static_cast<int>(tableStarts.size()); s < symbols; ++s)
    elf.Function("local_" + std::to_string(s), base, kLocalFunc);
  return elf.Build();
}

}  // namespace cfconv::bench

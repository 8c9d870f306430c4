/*
 * Generates repeatable pseudo-random text words from a fixed seed, then spreads named functions
 * evenly over them and fills the symbol table with local entries.
 */
#include "bench_image.h"

#include <string>

#include "elf_builder.h"

namespace cfconv::bench {

std::vector<std::uint8_t> MakeBenchImage(std::uint32_t textBytes, int functions, int symbols) {
  using namespace cfconv::testing;
  const std::uint32_t base = 0x9D000000, words = textBytes / 4;
  std::vector<std::uint32_t> text(words);
  std::uint32_t state = 12345;
  for (std::uint32_t i = 0; i < words; ++i) {
    state = state * 1103515245u + 12345u;
    // One word in sixteen calls a nearby address (a JAL); the rest are ordinary instructions.
    std::uint32_t target = base + (i & ~0xFFFu) * 4;
    // Clearing bits 26 and 27 keeps the random words from being J or JAL.
    text[i] = i % 16 == 5 ? 0x0C000000u | ((target >> 2) & 0x03FFFFFFu) : (state & 0xF3FFFFFFu);
  }
  ElfBuilder elf;
  elf.Text(base, text);
  // Dividing first keeps starts word-aligned: 65536 bytes over 101 functions gives 162 words, 648
  // bytes; functions must not be 0.
  const std::uint32_t stride = words / functions * 4;
  for (int f = 0; f < functions; ++f)
    elf.Function(f == functions - 1 ? "main" : "function_" + std::to_string(f), base + stride * f);
  for (int s = functions; s < symbols; ++s) elf.Function("local_" + std::to_string(s), base, kLocalFunc);
  return elf.Build();
}

}  // namespace cfconv::bench

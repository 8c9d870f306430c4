// Synthetic images for benchmarks: a text section of a given size with 101 functions and calls
// between them, and a symbol table of 100 000 entries, most of them not functions; tables kept
// in the code on request.
#pragma once

#include <cstdint>
#include <vector>

namespace cfconv::bench {

// With tables, each function holds that many tables of 32 words in its middle (object symbols
// over random words, a few of which read as calls into program flash).
std::vector<std::uint8_t> MakeBenchImage(std::uint32_t textBytes, int functions = 101, int symbols = 100000,
                                         int tables = 0);

}  // namespace cfconv::bench

// Synthetic images for benchmarks: a text section of a given size with 101 functions and calls
// between them, and a symbol table of 100 000 entries, most of them not functions.
#pragma once

#include <cstdint>
#include <vector>

namespace cfconv::bench {

std::vector<std::uint8_t> MakeBenchImage(std::uint32_t textBytes, int functions = 101, int symbols = 100000);

}  // namespace cfconv::bench

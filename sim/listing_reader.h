// Reads CFunction listings: the blocks that cfconv writes, also when they sit inside a larger
// BASIC program (every line outside a block is skipped).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cfsim {

// A function named by a comment line inside a block: its first word, counted from the block's
// first code word (the word after the entry word).
struct ListingFunction {
  std::string name;
  std::uint32_t wordOffset = 0;
  int line = 0;
};

struct ListingBlock {
  std::string name;
  int line = 0;                      // line of "CFunction NAME", 1-based
  std::uint32_t entryWord = 0;       // entry point in words from the first code word
  std::vector<std::uint32_t> words;  // the code words, entry word excluded
  std::vector<ListingFunction> functions;
};

struct ListingReadResult {
  std::vector<ListingBlock> blocks;
  std::string error;  // empty when the listing was read; otherwise "line N: ..."
  int errorLine = 0;
  bool ok() const { return error.empty(); }
};

ListingReadResult ReadListing(std::string_view text);

// Block names compare without regard to case, as BASIC's names do.
bool SameBlockName(std::string_view a, std::string_view b);

// Finds a block by name; nullptr when absent.
const ListingBlock* FindBlock(const std::vector<ListingBlock>& blocks, std::string_view name);

}  // namespace cfsim

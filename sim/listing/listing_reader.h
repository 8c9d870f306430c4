// Reads CFunction listings: the blocks that cfconv writes, also when they sit inside a larger
// BASIC program (every line outside a block is skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_error.h"

namespace cfsim {

// A function named by a comment line inside a block: its first word, counted from the block's
// first code word (the word after the entry word).
struct ListingFunction {
  std::string name;
  std::uint32_t wordOffset = 0;
  std::size_t line = 0;
};

struct ListingBlock {
  std::string name;
  std::size_t line = 0;              // line of "CFunction NAME", 1-based
  std::uint32_t entryWord = 0;       // entry point in words from the first code word
  std::vector<std::uint32_t> words;  // the code words, entry word excluded
  std::vector<std::uint32_t> wordLines;  // the line of each code word
  std::vector<ListingFunction> functions;
};

struct Listing {
  std::vector<ListingBlock> blocks;
};

// More text than any chip's program flash could hold as a listing.
constexpr std::size_t kMaxListingBytes = 64 * 1024 * 1024;

// The blocks of the text, or what is wrong with it: at a line (the error's line), or with the
// text as a whole.
SimResult<Listing> ReadListing(std::string_view text);

// Reads the listing file at path. Only a regular file is read (a folder or a named pipe is
// refused at once, without waiting for a writer), and one larger than kMaxListingBytes.
SimResult<Listing> ReadListingFile(const std::string& path);

// Block names compare without regard to case, as BASIC's names do.
bool SameBlockName(std::string_view a, std::string_view b);

// Finds a block by name; nullptr when absent.
const ListingBlock* FindBlock(const std::vector<ListingBlock>& blocks, std::string_view name);

}  // namespace cfsim

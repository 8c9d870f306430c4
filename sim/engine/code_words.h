// Which words of a block are code: those that execution can reach from the block's entry and its
// functions' starts, following branches, calls and their returns. The loader gives the emulator
// a read of the core timer that is code in the form that runs fastest from the start; any other
// keeps the listing's word until it runs (a table's word that only looks like one).
#pragma once

#include <vector>

#include "listing/listing_reader.h"

namespace cfsim {

// One flag per word of the block. A branch goes on at its target and, unless it is always taken,
// after its delay slot; a call returns after its delay slot, but for the toolkit's table idiom
// (a bal over the table to code that takes $ra as the table's address); a jump through a
// register other than a call ends the path, and j's absolute target is no word of the block.
std::vector<bool> CodeWords(const ListingBlock& block);

}  // namespace cfsim

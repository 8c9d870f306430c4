// Which code a call's name reaches, as BASIC calls a CFunction: the name of a block enters that
// block at its entry (its main in Merge), whatever functions it holds; BLOCK.FUNCTION is a
// function inside one block; any other name is a function that a block's comment lines name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "listing/listing_reader.h"
#include "sim_error.h"

namespace cfsim {

struct BlockPlace;

struct CallTarget {
  std::uint32_t address = 0;
  std::size_t block = 0;
  bool blockEntry = false;  // the block's entry, where BASIC calls it
  bool byBlockName = false;  // the name was the block's own
  // The function the block's comment lines name at the address, if any: its index in the
  // block's functions.
  std::optional<std::size_t> function;
  // Its name, "" when none.
  std::string_view FunctionName(const ListingBlock& block) const {
    return function ? std::string_view(block.functions[*function].name) : std::string_view();
  }
};

// Where name leads among the loaded blocks. A name that no block has, or that leads to two
// places, is a usage error that says so.
SimResult<CallTarget> FindCallTarget(std::span<const ListingBlock> blocks, std::span<const BlockPlace> places,
                                     std::string_view name);

// "the entry of block pick (main)", "function gcd of block lcm": what a call reached, for its report.
std::string CallTargetText(const CallTarget& target, const ListingBlock& block);

}  // namespace cfsim

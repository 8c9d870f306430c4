// Symbols put in address order: the listing's function starts, the check's blocks and the
// names its messages give. An image can have 100 000 symbols in any order, and a comparison
// sort of them costs more than the rest of reading them.
#pragma once

#include <cstdint>
#include <vector>

namespace cfconv {

// A key of the form address << 32 | index.
constexpr std::uint64_t AddressKey(std::uint32_t address, std::uint32_t index) {
  return std::uint64_t{address} << 32 | index;
}

// Sorts keys whose indices ascend as they stand (the order of a list) by address, and keys of
// one address by index: a stable radix sort on the addresses, in time linear in their number.
void SortAddressKeys(std::vector<std::uint64_t>& keys);

}  // namespace cfconv

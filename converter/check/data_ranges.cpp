// The data ranges of a text: its object symbols in address order, overlapping ones merged.
#include <algorithm>

#include "cfunction_check.h"
#include "speed/address_order.h"

namespace cfconv {

std::vector<DataRange> DataRanges(std::span<const CodeSymbol> objects) {
  std::vector<std::uint64_t> keys;
  keys.reserve(objects.size());
  // Objects of size 0 cover no byte and are left out.
  for (std::size_t k = 0; k < objects.size(); ++k)
    if (objects[k].size != 0) keys.push_back(AddressKey(objects[k].address, static_cast<std::uint32_t>(k)));
  SortAddressKeys(keys);
  std::vector<DataRange> merged;
  for (std::uint64_t key : keys) {
    const CodeSymbol& o = objects[static_cast<std::uint32_t>(key)];
    // Added in 64 bits so that the end cannot wrap: FFFFFFF0 plus 20 (hex) is cut to FFFFFFFF.
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{o.address} + o.size, 0xFFFFFFFFu));
    // With starts ascending, only the last range can touch this one; max keeps its end when the
    // object lies inside it.
    if (!merged.empty() && o.address <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(o.address, end);
    }
  }
  return merged;
}

}  // namespace cfconv

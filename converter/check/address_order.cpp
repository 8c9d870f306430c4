#include "address_order.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cfunction_check.h"

namespace cfconv {

void SortAddressKeys(std::vector<std::uint64_t>& keys) {
  // A few keys sort faster by comparison than by counting.
  if (keys.size() < 64) return std::sort(keys.begin(), keys.end());
  // Eleven bits a pass, three passes over the 32 address bits, from the lowest: each pass is
  // stable, so the indices stay in order within an address. A pass in which every key has the
  // same digit (the high bits of addresses in one region) is left out.
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::uint64_t> other(keys.size());
  std::array<std::size_t, kBuckets> count;
  for (unsigned shift = 32; shift < 64; shift += kBits) {
    auto digit = [shift](std::uint64_t key) { return static_cast<std::size_t>(key >> shift) & (kBuckets - 1); };
    count.fill(0);
    for (std::uint64_t key : keys) ++count[digit(key)];
    if (count[digit(keys.front())] == keys.size()) continue;
    std::size_t place = 0;
    for (std::size_t& c : count) place += std::exchange(c, place);
    for (std::uint64_t key : keys) other[count[digit(key)]++] = key;
    keys.swap(other);
  }
}

std::vector<DataRange> DataRanges(std::span<const CodeSymbol> objects) {
  std::vector<std::uint64_t> keys;
  keys.reserve(objects.size());
  for (std::size_t k = 0; k < objects.size(); ++k)
    if (objects[k].size != 0) keys.push_back(AddressKey(objects[k].address, static_cast<std::uint32_t>(k)));
  SortAddressKeys(keys);
  std::vector<DataRange> merged;
  for (std::uint64_t key : keys) {
    const CodeSymbol& o = objects[static_cast<std::uint32_t>(key)];
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{o.address} + o.size, 0xFFFFFFFFu));
    if (!merged.empty() && o.address <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(o.address, end);
    }
  }
  return merged;
}

}  // namespace cfconv

#include "speed/address_order.h"

#include <algorithm>
#include <array>
#include <utility>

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
}  // namespace cfconv

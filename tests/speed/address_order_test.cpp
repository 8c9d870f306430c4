// Address order: the radix sort gives std::sort's order for keys whose indices ascend as they
// stand, whatever digits of the addresses differ.
#include "speed/address_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace cfconv {
namespace {

TEST(AddressOrder, RadixSortGivesTheComparisonSortsOrder) {
  std::mt19937 random(7);
  // address masks: one region's low bits, every bit, one digit only, and all the same
  const std::uint32_t masks[] = {0x0007FFFC, 0xFFFFFFFF, 0x003FF800, 0};
  for (std::size_t count : {0, 1, 63, 64, 65, 1000, 100000}) {
    for (std::uint32_t mask : masks) {
      SCOPED_TRACE("count " + std::to_string(count) + ", mask " + std::to_string(mask));
      std::vector<std::uint64_t> keys;
      for (std::uint32_t k = 0; k < count; ++k) {
        // Few distinct addresses, so that many keys share one.
        const std::uint32_t address = 0x9D000000u ^ (random() % 50 * 0x01010101u & mask);
        keys.push_back(AddressKey(address, k));
      }
      std::vector<std::uint64_t> expected = keys;
      std::sort(expected.begin(), expected.end());
      SortAddressKeys(keys);
      EXPECT_EQ(keys, expected);
    }
  }
}

}  // namespace
}  // namespace cfconv

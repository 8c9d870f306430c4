// The 64-bit arithmetic runtime, run in the emulated chip and compared with the host's own
// 64-bit arithmetic on a table of edge values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/machine.h"
#include "sim_test_util.h"

namespace {

using cfsim::CallArg;
using cfsim::CallResult;
using cfsim::Machine;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Zero, one, small numbers, the 32-bit boundaries, powers of two, the extremes, negatives.
const std::vector<std::int64_t> kEdgeValues = {
    0, 1, -1, 2, -2, 3, -3, 7, 10, -10, 1000,
    0x7FFFFFFF, 0x80000000, -0x80000000LL, 0xFFFFFFFF, 0x100000000, -0x100000000LL, 0x100000001,
    0x200000000, 1LL << 62, -(1LL << 62), 0x123456789ABCDEF, -0x123456789ABCDEFLL,
    1000000000007, kMax, kMin, kMin + 1, kMax - 1,
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto read = cfsim::ReadListingFile(RUNTIME_PROBE_LISTING);
    ASSERT_TRUE(read) << read.error().message;
    listing_ = std::move(*read);
    ASSERT_EQ(listing_.blocks.size(), 1u);
    auto made = Machine::Create(listing_.blocks[0], cfsim::MachineConfig{});
    ASSERT_TRUE(made) << made.error().message;
    machine_ = std::move(*made);
  }
  std::int64_t Run(const char* function, std::int64_t a, std::int64_t b) {
    CallResult r = machine_->Call(function, {CallArg{true, a}, CallArg{true, b}});
    EXPECT_TRUE(r.Returned()) << function << "(" << a << ", " << b << "): " << FaultOf(r);
    return r.Result64();
  }
  cfsim::Listing listing_;
  std::unique_ptr<Machine> machine_;
};

std::uint64_t U(std::int64_t v) { return static_cast<std::uint64_t>(v); }

TEST_F(RuntimeTest, DivisionAndRemainderMatchTheHost) {
  for (std::int64_t a : kEdgeValues) {
    for (std::int64_t b : kEdgeValues) {
      if (b == 0) continue;
      SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
      EXPECT_EQ(U(Run("udiv", a, b)), U(a) / U(b));
      EXPECT_EQ(U(Run("umod", a, b)), U(a) % U(b));
      if (a == kMin && b == -1) continue;  // the one signed quotient that overflows
      EXPECT_EQ(Run("sdiv", a, b), a / b);
      EXPECT_EQ(Run("smod", a, b), a % b);
    }
  }
}

TEST_F(RuntimeTest, ShiftsMatchTheHostForEveryCount) {
  for (std::int64_t a : kEdgeValues) {
    for (std::int64_t count = 0; count < 64; ++count) {
      SCOPED_TRACE(std::to_string(a) + " by " + std::to_string(count));
      EXPECT_EQ(U(Run("shl", a, count)), U(a) << count);
      EXPECT_EQ(Run("sar", a, count), a >> count);  // arithmetic on the host, as GCC defines it
      EXPECT_EQ(U(Run("shr", a, count)), U(a) >> count);
    }
  }
}

// What C leaves undefined, the helpers still end without a trap, with the results the long
// division works out.
TEST_F(RuntimeTest, DivisionByZeroAndOverflowDoNotTrap) {
  EXPECT_EQ(U(Run("udiv", 12345, 0)), ~std::uint64_t{0});
  EXPECT_EQ(Run("umod", 12345, 0), 12345);
  EXPECT_EQ(Run("sdiv", kMin, -1), kMin);
  EXPECT_EQ(Run("smod", kMin, -1), 0);
}

}  // namespace

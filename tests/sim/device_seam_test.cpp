// Devices behind the one interface: a device with registers in the memory map sees the CPU's
// loads and stores at the time of the instruction, through kseg0 and kseg1 alike.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/device.h"
#include "engine/machine.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

struct Access {
  bool write;
  std::uint64_t timePs;
  std::uint32_t physical;
  unsigned size;
  std::uint32_t value;
  bool operator==(const Access&) const = default;
};

// Answers reads with 0xCAFE and keeps a record of every access.
class RecordingDevice : public Device {
 public:
  std::string Name() const override { return "the recording device"; }
  std::vector<AddressRange> Ranges() const override { return {AddressRange{0x1F880000, 0x20}}; }
  std::uint32_t Read(std::uint64_t t, std::uint32_t physical, unsigned size) override {
    accesses.push_back(Access{false, t, physical, size, 0xCAFE});
    return 0xCAFE;
  }
  void Write(std::uint64_t t, std::uint32_t physical, unsigned size, std::uint32_t value) override {
    accesses.push_back(Access{true, t, physical, size, value});
  }
  std::vector<Access> accesses;
};

std::unique_ptr<Machine> MachineOf(const std::vector<std::uint32_t>& words) { return MachineOfWords("regs", words); }

TEST(DeviceSeam, RegistersInTheMemoryMapSeeLoadsAndStoresAtTheirTime) {
  auto m = MachineOf({
      0x3C08BF88,  // lui t0, 0xBF88
      0x24091234,  // addiu t1, zero, 0x1234
      0xAD090010,  // sw t1, 0x10(t0)
      0x3C0A9F88,  // lui t2, 0x9F88 (kseg0)
      0x9142001C,  // lbu v0, 0x1C(t2)
      0x03E00008,  // jr ra
      0x00000000,
  });
  ASSERT_TRUE(m);
  auto& device = m->GetBoard().AddDevice(std::make_unique<RecordingDevice>());
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 0xFEu);  // lbu: the byte the device gave
  // At 40 MHz each instruction takes 25 ns: the store is the third, the load the fifth.
  const std::vector<Access> expected = {{true, 50'000, 0x1F880010, 4, 0x1234}, {false, 100'000, 0x1F88001C, 1, 0xCAFE}};
  EXPECT_EQ(device.accesses, expected);
}

TEST(DeviceSeam, UnclaimedPartOfADevicePageIsAnUnmodelledRegister) {
  auto m = MachineOf({
      0x3C08BF88,  // lui t0, 0xBF88
      0x8D020100,  // lw v0, 0x100(t0)
      0x03E00008,  // jr ra
      0x00000000,
  });
  ASSERT_TRUE(m);
  auto& device = m->GetBoard().AddDevice(std::make_unique<RecordingDevice>());
  const CallResult r = m->Call(m->EntryAddress(), {});
  EXPECT_FALSE(r.Returned());
  EXPECT_EQ(FaultOf(r),
            "read of 0xBF880100, a peripheral register cfsim does not model (it has the I/O ports, 0xBF886000 to "
            "0xBF8866FF), at 0x9D030004 in regs: 8D020100 lw v0, 256(t0)");
  EXPECT_TRUE(device.accesses.empty());
}

}  // namespace
}  // namespace cfsim

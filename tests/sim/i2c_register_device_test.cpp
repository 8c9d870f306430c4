// The generic register device on wired lines driven by a plain master, and its register file.
#include "cli/register_values.h"
#include "devices/i2c_register_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace cfsim {
namespace {

// Open-drain lines shared by a master written here and the devices: a line is low when anyone
// pulls it low.
class Lines {
 public:
  explicit Lines(std::vector<I2cRegisterDevice*> devices) : devices_(std::move(devices)) {}
  void Start() {  // also a repeated START: SDA is released before SCL
    Set(scl_, true);
    Set(true, true);
    Set(true, false);
    Set(false, false);
  }
  void Stop() {
    Set(false, false);
    Set(true, false);
    Set(true, true);
  }
  // Clocks one bit out of the master (true: released) and returns the wired level of SDA.
  bool Clock(bool bit) {
    Set(false, bit);
    Set(true, bit);
    const bool level = Sda();
    Set(false, bit);
    return level;
  }
  bool Write(std::uint8_t v) {
    for (int i = 7; i >= 0; --i) Clock(((v >> i) & 1) != 0);
    return !Clock(true);  // ACK
  }
  std::uint8_t Read(bool ack) {
    int v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | (Clock(true) ? 1 : 0);
    Clock(!ack);
    return static_cast<std::uint8_t>(v);
  }

 private:
  bool Sda() const {
    bool low = !masterSda_;
    for (const I2cRegisterDevice* d : devices_) low = low || d->Pulls().sda;
    return !low;
  }
  void Set(bool scl, bool sda) {
    scl_ = scl;
    masterSda_ = sda;
    // The devices see the wired level, and a device's answer to it can change it once more.
    for (int round = 0; round < 2; ++round) {
      for (I2cRegisterDevice* d : devices_) d->Follow(BusLevels{scl, Sda()});
    }
  }
  std::vector<I2cRegisterDevice*> devices_;
  bool scl_ = true;
  bool masterSda_ = true;
};

TEST(I2cRegisterDevice, WritesAndReadsWithAnAutoIncrementingPointer) {
  I2cRegisterDevice a(0x50);
  I2cRegisterDevice b(0x51);
  b.SetRegister(0x10, 0x99);
  Lines bus({&a, &b});

  // A write of three bytes from register 0xFE: the pointer wraps from 255 to 0.
  bus.Start();
  EXPECT_TRUE(bus.Write(0xA0));
  EXPECT_TRUE(bus.Write(0xFE));
  EXPECT_TRUE(bus.Write(0x11));
  EXPECT_TRUE(bus.Write(0x22));
  EXPECT_TRUE(bus.Write(0x33));
  bus.Stop();
  EXPECT_EQ(a.Register(0xFE), 0x11);
  EXPECT_EQ(a.Register(0xFF), 0x22);
  EXPECT_EQ(a.Register(0x00), 0x33);
  EXPECT_EQ(a.Pointer(), 0x01);
  EXPECT_EQ(b.Register(0xFE), 0x00);  // the other device stayed silent

  // Set the pointer, then read back across the wrap after a repeated START.
  bus.Start();
  EXPECT_TRUE(bus.Write(0xA0));
  EXPECT_TRUE(bus.Write(0xFF));
  bus.Start();
  EXPECT_TRUE(bus.Write(0xA1));
  EXPECT_EQ(bus.Read(true), 0x22);
  EXPECT_EQ(bus.Read(false), 0x33);
  bus.Stop();

  // The second device answers at its own address; nobody answers at a third.
  bus.Start();
  EXPECT_TRUE(bus.Write(0xA2));
  EXPECT_TRUE(bus.Write(0x10));
  bus.Start();
  EXPECT_TRUE(bus.Write(0xA3));
  EXPECT_EQ(bus.Read(false), 0x99);
  bus.Stop();
  bus.Start();
  EXPECT_FALSE(bus.Write(0xA4));
  bus.Stop();
  EXPECT_EQ(a.Register(0x10), 0x00);
}

TEST(I2cRegisterDevice, RegisterFilesOfRegisterValueLines) {
  auto values = ParseRegisterValues("# chip id\r\n0xA3=6\r\n\r\n  16 = 0xFF  \r\n0=0");
  ASSERT_TRUE(values) << values.error().message;
  EXPECT_EQ(*values, (RegisterValues{{0xA3, 6}, {16, 255}, {0, 0}}));
  struct Case {
    const char* text;
    std::size_t line;
  };
  const Case cases[] = {
      {"1=2\n0x100=1\n", 2}, {"1=256\n", 1}, {"1=-1\n", 1}, {"\n\nA3\n", 3}, {"1=2=3\n", 1}, {"x=1\n", 1},
  };
  for (const Case& c : cases) {
    auto v = ParseRegisterValues(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().line, c.line) << c.text;
  }
  EXPECT_EQ(ParseRegisterValues("1=2\n0x100=1\n").error().message,
            "\"0x100=1\" is not REGISTER=VALUE with both from 0 to 255");
}

}  // namespace
}  // namespace cfsim

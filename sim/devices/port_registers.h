// The I/O ports of the PIC32MX470F512H (64 pins) as the data sheet lays them out: per port a
// block of registers (ANSEL, TRIS, PORT, LAT, ODC, CNPU, CNPD, CNCON, CNEN, CNSTAT, each with CLR,
// SET and INV beside it), and the level of every pin worked out from them and from what sits
// outside the chip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/device.h"

namespace cfsim {

// One pin of a port: port 0 is A, 6 is G; bit 0 to 15.
struct PortPin {
  int port = 0;
  int bit = 0;
  auto operator<=>(const PortPin&) const = default;
};

// "RB5" to {1, 5}; only pins the 64-pin part has.
std::optional<PortPin> ParsePortPin(std::string_view text);
std::string PortPinName(PortPin pin);

enum class PortRegister { Ansel, Tris, Port, Lat, Odc, Cnpu, Cnpd, Cncon, Cnen, Cnstat };

// What the world outside the chip does to a pin: a device pulling it low or driving it high,
// or nothing (the pin then reads its pull resistor, else the level given for it).
enum class OutsideDrive { None, Low, High };

// A pin's level changed, or the chip began to drive it.
struct PinEdge {
  std::uint64_t timePs = 0;
  PortPin pin;
  bool level = false;
};

class PortRegisters : public Device {
 public:
  static constexpr std::uint32_t kPhysicalBase = 0x1F886000;  // port A's block
  static constexpr std::uint32_t kBlockSize = 0x100;
  static constexpr int kPortCount = 7;  // A to G
  static constexpr std::uint32_t kSpan = kPortCount * kBlockSize;

  PortRegisters();  // the state after a reset

  // An access at offset from port A's block, of 1, 2 or 4 bytes at a multiple of its size. No
  // value (nothing done) where the chip has no register. Absent ports and absent bits read 0 and
  // ignore writes; CLR, SET and INV read 0; PORT reads the pins' levels (0 on an analog pin) and
  // a write to it goes to LAT.
  std::optional<std::uint32_t> ReadRegister(std::uint32_t offset, unsigned size) const;
  bool WriteRegister(std::uint64_t timePs, std::uint32_t offset, unsigned size, std::uint32_t value);

  // On the memory bus: each port's registers (the part of its block that has any), through
  // kseg0 and kseg1 alike.
  std::string Name() const override { return "the I/O ports"; }
  std::vector<AddressRange> Ranges() const override;
  std::uint32_t Read(std::uint64_t t, std::uint32_t physical, unsigned size) override;
  void Write(std::uint64_t t, std::uint32_t physical, unsigned size, std::uint32_t value) override;
  std::optional<std::uint32_t> Peek(std::uint32_t physical, unsigned size) const override {
    return ReadRegister(physical - kPhysicalBase, size);
  }
  // The register and the port an offset names, if any, for messages and for the board.
  static std::optional<std::pair<int, PortRegister>> RegisterAt(std::uint32_t offset);
  // "LATBSET", "PORTC" for an offset that names a register; "" otherwise.
  static std::string RegisterName(std::uint32_t offset);

  static bool Exists(PortPin pin);
  static std::uint16_t ExistingBits(int port);
  std::uint16_t Value(int port, PortRegister r) const;
  bool Level(PortPin pin) const;
  // Whether the chip drives the pin low (an output at 0) or high (a push-pull output at 1).
  bool DrivesLow(PortPin pin) const;
  bool DrivesHigh(PortPin pin) const;
  // The pins of a port that the chip has driven or whose level changed since the reset.
  std::uint16_t Touched(int port) const { return touched_[static_cast<std::size_t>(port)]; }

  // The level an input reads when nothing else decides it (--pin-level); 0 when not given.
  void SetRestingLevel(PortPin pin, bool level);
  // A device outside the chip; pullUp: a resistor on the line (an I2C bus's), which decides a
  // line no one drives before the chip's own pull resistors.
  void SetOutside(std::uint64_t timePs, PortPin pin, OutsideDrive drive);
  void SetOutsidePullUp(PortPin pin, bool pullUp);

  // Every edge as it happens, in time order.
  void SetEdgeSink(std::function<void(const PinEdge&)> sink) { edgeSink_ = std::move(sink); }

 private:
  struct Port {
    std::array<std::uint16_t, 10> regs{};  // by PortRegister
    std::uint16_t level = 0;
    std::uint16_t resting = 0;
    std::uint16_t outsideLow = 0;
    std::uint16_t outsideHigh = 0;
    std::uint16_t outsidePullUp = 0;
  };
  std::uint16_t& Reg(int port, PortRegister r) { return ports_[static_cast<std::size_t>(port)].regs[static_cast<std::size_t>(r)]; }
  std::uint16_t Levels(int port) const;
  void Update(std::uint64_t timePs, int port);

  std::array<Port, kPortCount> ports_{};
  std::array<std::uint16_t, kPortCount> touched_{};
  std::function<void(const PinEdge&)> edgeSink_;
};

}  // namespace cfsim

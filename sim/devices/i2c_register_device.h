// A generic I2C slave with 256 byte registers at a 7-bit address, for code that talks to other
// chips than the touch controller. After its address with the write bit, the first byte sets the
// register pointer and every further byte goes into the register under it; after its address
// with the read bit, it sends the register under the pointer. The pointer counts up after every
// byte, from 255 back to 0. It acknowledges its address and every byte written, and never
// stretches the clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/device.h"

namespace cfsim {

class I2cRegisterDevice : public Device {
 public:
  explicit I2cRegisterDevice(std::uint8_t address) : address_(address) {}

  std::string Name() const override;
  void OnLines(std::uint64_t /*t*/, BusLevels levels) override { Follow(levels); }
  LinePulls Pulls() const override { return LinePulls{false, sdaLow_}; }

  // The wired levels after a change; the device answers at once through Pulls. True at the
  // fall of the ninth clock of a frame that carried its own address (the end of its ACK), where
  // a device that stretches the clock (the touch controller built on this one) would hold SCL.
  bool Follow(BusLevels levels);

  std::uint8_t Register(std::uint8_t reg) const { return regs_[reg]; }
  void SetRegister(std::uint8_t reg, std::uint8_t value) { regs_[reg] = value; }
  std::uint8_t Pointer() const { return pointer_; }

 private:
  enum class Phase { Idle, Address, Receive, Transmit, Ignore };
  void BeginTransmitByte();
  void DriveBit() { sdaLow_ = ((txByte_ << rises_) & 0x80) == 0; }
  bool OnSclFell();

  std::uint8_t address_;
  std::array<std::uint8_t, 256> regs_{};
  std::uint8_t pointer_ = 0;

  bool lastScl_ = true;
  bool lastSda_ = true;
  Phase phase_ = Phase::Idle;
  int rises_ = 0;  // SCL rises seen in the current nine-clock frame
  std::uint8_t shift_ = 0;
  bool firstWrite_ = false;  // the next byte received sets the register pointer
  bool readMode_ = false;
  bool ackingAddress_ = false;
  bool masterAck_ = false;
  std::uint8_t txByte_ = 0;
  bool sdaLow_ = false;
};

}  // namespace cfsim

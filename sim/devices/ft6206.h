// A model of the FT6206 touch controller as an I2C slave at 7-bit address 0x38: a register
// device (ACK of its address and of written bytes, register bytes on reads, an auto-incrementing
// register pointer) with the controller's register values, clock stretching after the ACK of its
// address, and its fault modes.
#pragma once

#include <cstdint>

#include "devices/device.h"
#include "devices/i2c_register_device.h"

namespace cfsim {

enum class DeviceMode {
  Present,     // answers normally
  Absent,      // never drives a line: no ACK, reads see the pulled-up 1s
  Stretching,  // holds SCL low for stretchPs after the ACK of its address
  HoldingScl,  // holds SCL low from the start, for good
};

struct DeviceSettings {
  DeviceMode mode = DeviceMode::Present;
  std::uint64_t stretchPs = 0;  // Stretching: how long each stretch lasts
};

class Ft6206 : public Device {
 public:
  static constexpr std::uint8_t kAddress = 0x38;
  static constexpr std::uint8_t kTdStatus = 0x02;
  static constexpr std::uint8_t kThreshold = 0x80;
  static constexpr std::uint8_t kChipId = 0xA3;
  static constexpr std::uint8_t kVendorId = 0xA8;

  explicit Ft6206(DeviceSettings settings = {});

  std::string Name() const override { return "the touch controller"; }
  // The model reacts to the lines at once; a clock stretch begins at the end of the ACK of its
  // address and ends at NextEventPs, when StepTo reaches it.
  void OnLines(std::uint64_t t, BusLevels levels) override;
  LinePulls Pulls() const override {
    return LinePulls{sclHeldForGood_ || sclHoldUntil_ != 0, registers_.Pulls().sda};
  }
  std::uint64_t NextEventPs() const override { return sclHoldUntil_ != 0 ? sclHoldUntil_ : UINT64_MAX; }
  void StepTo(std::uint64_t t) override;

  std::uint8_t Register(std::uint8_t reg) const { return registers_.Register(reg); }
  void SetRegister(std::uint8_t reg, std::uint8_t value) { registers_.SetRegister(reg, value); }
  std::uint8_t Pointer() const { return registers_.Pointer(); }

  // Touch point 1 and the number of points (TD_STATUS). event: 0 press down, 1 lift up, 2 contact.
  void SetTouch(int points, std::uint16_t x, std::uint16_t y, std::uint8_t event = 2, std::uint8_t id = 0);

 private:
  DeviceSettings settings_;
  I2cRegisterDevice registers_{kAddress};
  bool sclHeldForGood_ = false;
  std::uint64_t sclHoldUntil_ = 0;
};

}  // namespace cfsim

/*
 * Adds to the generic register device what happens on SCL; the protocol and the SDA side stay with
 * registers_.Follow. A clock stretch exists only as its end time in sclHoldUntil_, where 0 means
 * none: OnLines sets it, Pulls and NextEventPs read it, and StepTo clears it once that time is
 * reached.
 */
#include "devices/ft6206.h"

namespace cfsim {

Ft6206::Ft6206(DeviceSettings settings) : settings_(settings) {
  // Identity and default values of the data sheet.
  SetRegister(kThreshold, 128);
  SetRegister(0x88, 0x0E);  // active-mode report period
  SetRegister(0x89, 0x28);  // monitor-mode report period
  SetRegister(kChipId, 0x06);
  SetRegister(0xA4, 0x01);  // interrupt mode
  SetRegister(kVendorId, 0x11);
  sclHeldForGood_ = settings_.mode == DeviceMode::HoldingScl;
}

void Ft6206::SetTouch(int points, std::uint16_t x, std::uint16_t y, std::uint8_t event, std::uint8_t id) {
  SetRegister(kTdStatus, static_cast<std::uint8_t>(points & 0x0F));
  // With x = 300 (0x12C) and event 2, this register becomes 0x81 and the next one 0x2C.
  SetRegister(0x03, static_cast<std::uint8_t>(((event & 3) << 6) | ((x >> 8) & 0x0F)));
  SetRegister(0x04, static_cast<std::uint8_t>(x & 0xFF));
  SetRegister(0x05, static_cast<std::uint8_t>(((id & 0x0F) << 4) | ((y >> 8) & 0x0F)));
  SetRegister(0x06, static_cast<std::uint8_t>(y & 0xFF));
}

void Ft6206::StepTo(std::uint64_t t) {
  if (sclHoldUntil_ != 0 && t >= sclHoldUntil_) sclHoldUntil_ = 0;
}

void Ft6206::OnLines(std::uint64_t t, BusLevels levels) {
  if (settings_.mode == DeviceMode::Absent) return;
  const bool acknowledgedAddress = registers_.Follow(levels);
  if (acknowledgedAddress && settings_.mode == DeviceMode::Stretching && settings_.stretchPs > 0) {
    sclHoldUntil_ = t + settings_.stretchPs;
  }
}

}  // namespace cfsim

/*
 * Simulates a touch controller as an I2C device that sees nothing but line levels. OnLines
 * compares each SCL/SDA pair with the previous one, takes in bits when SCL rises and changes its
 * own pull on SDA when SCL falls. phase_ and rises_, the SCL rises counted in the current byte,
 * decide what an edge means. Reads through BeginTransmitByte, bus writes and SetTouch all work on
 * the one table regs_, the first two through pointer_.
 */
#include "ft6206.h"

namespace cfsim {

Ft6206::Ft6206(DeviceSettings settings) : settings_(settings) {
  // Identity and default values of the data sheet.
  regs_[kThreshold] = 128;
  regs_[0x88] = 0x0E;  // active-mode report period
  regs_[0x89] = 0x28;  // monitor-mode report period
  regs_[kChipId] = 0x06;
  regs_[0xA4] = 0x01;  // interrupt mode
  regs_[kVendorId] = 0x11;
  sclHeldForGood_ = settings_.mode == DeviceMode::HoldingScl;
}

// Each coordinate is split into a high nibble, which shares its register with the event or the id,
// and a low byte. With x = 0x123 and event 2, register 0x03 becomes 0x81 and register 0x04 becomes
// 0x23.
void Ft6206::SetTouch(int points, std::uint16_t x, std::uint16_t y, std::uint8_t event, std::uint8_t id) {
  regs_[kTdStatus] = static_cast<std::uint8_t>(points & 0x0F);
  regs_[0x03] = static_cast<std::uint8_t>(((event & 3) << 6) | ((x >> 8) & 0x0F));
  regs_[0x04] = static_cast<std::uint8_t>(x & 0xFF);
  regs_[0x05] = static_cast<std::uint8_t>(((id & 0x0F) << 4) | ((y >> 8) & 0x0F));
  regs_[0x06] = static_cast<std::uint8_t>(y & 0xFF);
}

void Ft6206::ReleaseSclAt(std::uint64_t t) {
  // Zero stands for no hold, so a hold that has run out is set back to it.
  if (sclHoldUntil_ != 0 && t >= sclHoldUntil_) sclHoldUntil_ = 0;
}

void Ft6206::BeginTransmitByte() {
  txByte_ = regs_[pointer_];
  pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
  phase_ = Phase::Transmit;
  rises_ = 0;
  DriveBit();
}

// Puts the next bit of txByte_ on SDA: the bit after the rises_ already clocked out.
void Ft6206::DriveBit() { sdaLow_ = ((txByte_ << rises_) & 0x80) == 0; }

void Ft6206::OnLines(std::uint64_t t, bool scl, bool sda) {
  if (settings_.mode == DeviceMode::Absent) return;
  const bool sclRose = scl && !lastScl_;
  const bool sclFell = !scl && lastScl_;
  const bool sdaChanged = sda != lastSda_;
  lastScl_ = scl;
  lastSda_ = sda;

  // SDA that changes in the same call as SCL rises counts as data; only a change under a steady
  // high SCL is a bus condition.
  if (sdaChanged && scl && !sclRose) {
    if (!sda) {  // START or repeated START
      phase_ = Phase::Address;
      rises_ = 0;
      shift_ = 0;
    } else {  // STOP
      phase_ = Phase::Idle;
    }
    sdaLow_ = false;
    return;
  }
  if (phase_ == Phase::Idle || phase_ == Phase::Ignore) return;

  if (sclRose) {
    ++rises_;
    if (rises_ <= 8 && (phase_ == Phase::Address || phase_ == Phase::Receive)) {
      shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda ? 1 : 0));
    } else if (rises_ == 9 && phase_ == Phase::Transmit) {
      masterAck_ = !sda;
    }
    return;
  }
  if (!sclFell) return;

  if (phase_ == Phase::Address || phase_ == Phase::Receive) {
    // The fall after the eighth rise completes the byte and starts the ACK, the one after the
    // ninth ends it. The first fall after a START finds rises_ at 0 and does nothing.
    if (rises_ == 8) {
      if (phase_ == Phase::Address) {
        if ((shift_ >> 1) != kAddress) {
          phase_ = Phase::Ignore;  // another device's address: stay silent
          return;
        }
        readMode_ = (shift_ & 1) != 0;
        firstWrite_ = true;
        ackAddress_ = true;
      } else {
        ackAddress_ = false;
        if (firstWrite_) {
          pointer_ = shift_;
          firstWrite_ = false;
        } else {
          regs_[pointer_] = shift_;
          pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
        }
      }
      sdaLow_ = true;  // ACK
    } else if (rises_ == 9) {
      sdaLow_ = false;
      shift_ = 0;
      rises_ = 0;
      if (ackAddress_ && settings_.mode == DeviceMode::Stretching && settings_.stretchPs > 0) {
        sclHoldUntil_ = t + settings_.stretchPs;
      }
      if (ackAddress_ && readMode_) {
        BeginTransmitByte();
      } else {
        phase_ = Phase::Receive;
      }
      ackAddress_ = false;
    }
    return;
  }

  // Transmit
  if (rises_ < 8) {
    DriveBit();
  } else if (rises_ == 8) {
    sdaLow_ = false;  // the master answers ACK or NACK
  } else {
    if (masterAck_) {
      BeginTransmitByte();
    } else {
      sdaLow_ = false;
      phase_ = Phase::Ignore;
    }
  }
}

}  // namespace cfsim

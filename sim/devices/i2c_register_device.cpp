/*
 * Decodes the I2C lines from level changes alone. Follow compares each report with the last one,
 * samples SDA when SCL rises and hands SCL falls to OnSclFell, which decides what sdaLow_ pulls
 * next. rises_ counts the clocks of a frame and phase_ tells whether bits go in or out, so the
 * levels have to be reported change by change, in order.
 */
#include "devices/i2c_register_device.h"

namespace cfsim {

void I2cRegisterDevice::BeginTransmitByte() {
  txByte_ = regs_[pointer_];
  // The pointer moves on as the byte is loaded, so it stands one further even if a STOP cuts the
  // byte short.
  pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
  phase_ = Phase::Transmit;
  rises_ = 0;
  DriveBit();
}

std::string I2cRegisterDevice::Name() const {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string("the register device at 0x") + kDigits[address_ >> 4] + kDigits[address_ & 15];
}

bool I2cRegisterDevice::Follow(BusLevels levels) {
  const bool scl = levels.scl;
  const bool sda = levels.sda;
  const bool sclRose = scl && !lastScl_;
  const bool sclFell = !scl && lastScl_;
  const bool sdaChanged = sda != lastSda_;
  lastScl_ = scl;
  lastSda_ = sda;

  if (sdaChanged && scl && !sclRose) {
    // SDA falling while SCL is high is a START (or a repeated one), rising a STOP.
    phase_ = sda ? Phase::Idle : Phase::Address;
    rises_ = 0;
    shift_ = 0;
    sdaLow_ = false;
    return false;
  }
  if (phase_ == Phase::Idle || phase_ == Phase::Ignore) return false;
  if (sclRose) {
    ++rises_;
    if (rises_ <= 8 && (phase_ == Phase::Address || phase_ == Phase::Receive)) {
      shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda ? 1 : 0));
    } else if (rises_ == 9 && phase_ == Phase::Transmit) {
      masterAck_ = !sda;
    }
  } else if (sclFell) {
    return OnSclFell();
  }
  return false;
}

bool I2cRegisterDevice::OnSclFell() {
  if (phase_ == Phase::Transmit) {
    if (rises_ < 8) {
      DriveBit();
    } else if (rises_ == 8) {
      sdaLow_ = false;  // the master answers ACK or NACK
    } else if (masterAck_) {
      BeginTransmitByte();
    } else {
      sdaLow_ = false;
      phase_ = Phase::Ignore;
    }
    return false;
  }
  // Address or Receive
  if (rises_ == 8) {
    if (phase_ == Phase::Address) {
      // 0x71 on the wire is address 0x38 with the read bit.
      if ((shift_ >> 1) != address_) {
        phase_ = Phase::Ignore;  // another device's address: stay silent
        return false;
      }
      readMode_ = (shift_ & 1) != 0;
      firstWrite_ = true;
      ackingAddress_ = true;
    } else if (firstWrite_) {
      pointer_ = shift_;
      firstWrite_ = false;
    } else {
      regs_[pointer_] = shift_;
      pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
    }
    sdaLow_ = true;  // ACK
  } else if (rises_ == 9) {
    sdaLow_ = false;
    shift_ = 0;
    rises_ = 0;
    const bool acknowledgedAddress = ackingAddress_;
    // A read has to put its first bit on SDA at this same fall, because the master samples it at
    // the next rise; the line may go low again at once.
    if (ackingAddress_ && readMode_) {
      BeginTransmitByte();
    } else {
      phase_ = Phase::Receive;
    }
    ackingAddress_ = false;
    return acknowledgedAddress;
  }
  return false;
}

}  // namespace cfsim

/*
 * Simulates a table of registers behind an I2C address, driven by line levels, and parses the text
 * that gives registers their values. OnLines finds the edges, handles START and STOP itself and
 * samples bits on rising SCL; OnSclFell then acts on the finished bit or byte. The first byte
 * written after an address sets pointer_, later ones are stored there, and each byte stored or
 * sent moves pointer_ on, from 255 back to 0.
 */
#include "i2c_register_device.h"

#include "cli_options.h"

namespace cfsim {

void I2cRegisterDevice::BeginTransmitByte() {
  txByte_ = regs_[pointer_];
  pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
  phase_ = Phase::Transmit;
  rises_ = 0;
  DriveBit();
}

// True is returned for one edge only: the SCL fall that ends the ACK of this device's own address
// byte.
bool I2cRegisterDevice::OnLines(bool scl, bool sda) {
  const bool sclRose = scl && !lastScl_;
  const bool sclFell = !scl && lastScl_;
  const bool sdaChanged = sda != lastSda_;
  lastScl_ = scl;
  lastSda_ = sda;

  if (sdaChanged && scl && !sclRose) {
    // SDA falling while SCL is high is a START (or a repeated one), rising a STOP.
    phase_ = sda ? Phase::Idle : Phase::Address;
    // pointer_ is left alone here, so a register number written before a repeated START still
    // applies to the read that follows it.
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
    // Kept in a local because the flag is cleared before the return, so that the ACKs of later
    // data bytes give false.
    const bool acknowledgedAddress = ackingAddress_;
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

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
}  // namespace

// Stops at the first bad line and returns its error text; the pairs of the lines before it have
// already been appended to values. Blank lines and lines starting with # are skipped but still
// counted.
std::string ParseRegisterValues(std::string_view text, std::vector<std::pair<std::uint8_t, std::uint8_t>>* values) {
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    // A line without '=' leaves both unset, so the check below rejects it together with numbers
    // out of range.
    std::optional<std::int64_t> reg, value;
    if (eq != std::string_view::npos) {
      reg = ParseInteger(Trim(line.substr(0, eq)));
      value = ParseInteger(Trim(line.substr(eq + 1)));
    }
    if (!reg || !value || *reg < 0 || *reg > 255 || *value < 0 || *value > 255) {
      return "line " + std::to_string(lineNo) + ": \"" + std::string(line) +
             "\" is not REGISTER=VALUE with both from 0 to 255";
    }
    values->emplace_back(static_cast<std::uint8_t>(*reg), static_cast<std::uint8_t>(*value));
  }
  return "";
}

}  // namespace cfsim

/*
 * Turns payloads into framed packets and a stream of received bytes back into separate items, with
 * helpers for the hex text inside them. Received bytes collect in the reader's buffer through
 * Feed, and Next takes one item at a time off its front; call it until it returns nullopt, as one
 * Feed may bring several items.
 */
#include "gdb/rsp_packet.h"

namespace cfsim::gdb {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FramePacket(std::string_view payload) {
  std::string out = "$";
  unsigned sum = 0;
  // Appends and sums in one step, so the checksum covers the escaped bytes as they are sent.
  auto put = [&](char c) {
    out += c;
    sum += static_cast<unsigned char>(c);
  };
  for (char c : payload) {
    // A bare '*' would be taken for run-length encoding. '#' goes out as '}' and 0x03.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      put('}');
      put(static_cast<char>(c ^ 0x20));
    } else {
      put(c);
    }
  }
  // The low eight bits of the sum are sent: "OK" gives 0x4f + 0x4b = 0x9a, so "$OK#9a".
  out += '#';
  out += kDigits[(sum >> 4) & 0xF];
  out += kDigits[sum & 0xF];
  return out;
}

std::optional<Incoming> PacketReader::Next() {
  while (!buffer_.empty()) {
    const char c = buffer_.front();
    // These bytes stand alone only between packets; after a '$' they are payload.
    if (c == '+' || c == '-' || c == '\x03') {
      buffer_.erase(0, 1);
      return Incoming{c == '+' ? Incoming::Kind::Ack : c == '-' ? Incoming::Kind::Nack : Incoming::Kind::Interrupt, {}};
    }
    if (c != '$') {
      buffer_.erase(0, 1);
      continue;
    }
    // A '#' in the data travels escaped, so the first bare one ends the payload.
    const std::size_t hash = buffer_.find('#');
    if (hash == std::string::npos && buffer_.size() > kLongestPacket) {
      // No debugger sends this much in one packet: what came is dropped, and the sender told.
      buffer_.clear();
      return Incoming{Incoming::Kind::BadPacket, {}};
    }
    // The buffer is left as it is, and the next call scans again from the '$'. A whole packet
    // needs the '#' and two digits after it.
    if (hash == std::string::npos || buffer_.size() < hash + 3) return std::nullopt;  // not all here yet
    Incoming packet;
    unsigned sum = 0;
    bool escaped = false;
    for (std::size_t i = 1; i < hash; ++i) {
      const char b = buffer_[i];
      sum += static_cast<unsigned char>(b);
      if (escaped) {
        packet.payload += static_cast<char>(b ^ 0x20);
        escaped = false;
      } else if (b == '}') {
        escaped = true;
      } else {
        packet.payload += b;
      }
    }
    const int high = HexValue(buffer_[hash + 1]);
    const int low = HexValue(buffer_[hash + 2]);
    // A checksum character that is no hex digit counts as a mismatch.
    if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != (sum & 0xFF)) packet.kind = Incoming::Kind::BadPacket;
    // A bad packet is removed too, so the next call starts behind it.
    buffer_.erase(0, hash + 3);
    return packet;
  }
  return std::nullopt;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string HexText(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

std::optional<std::uint64_t> ParseHexNumber(std::string_view hex) {
  // Sixteen digits fill 64 bits exactly, so the loop cannot overflow.
  if (hex.empty() || hex.size() > 16) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : hex) {
    const int d = HexValue(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return v;
}

std::string HexWordLittle(std::uint32_t value) {
  // 0x12345678 becomes "78563412".
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return HexBytes(bytes);
}

}  // namespace cfsim::gdb

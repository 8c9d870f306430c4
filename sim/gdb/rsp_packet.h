// GDB's remote serial protocol on the wire: packets "$payload#cs" with a two-digit checksum,
// the acknowledgements "+" and "-", and the interrupt byte 0x03; and the hexadecimal text that
// most payloads are made of.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cfsim::gdb {

// "$payload#cs", with '$', '#', '}' and '*' escaped ('}' and the byte xor 0x20).
std::string FramePacket(std::string_view payload);

// What arrived: a packet whose checksum holds (its payload unescaped), one whose checksum does
// not, an acknowledgement, a request to send the last packet again, or an interrupt.
struct Incoming {
  enum class Kind { Packet, BadPacket, Ack, Nack, Interrupt };
  Kind kind = Kind::Packet;
  std::string payload;
};

// Bytes in, whole items out, however the bytes were split on the way. Bytes between packets
// that mean nothing are dropped, and so is a packet longer than kLongestPacket bytes.
class PacketReader {
 public:
  static constexpr std::size_t kLongestPacket = 0x10000;
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  std::optional<Incoming> Next();

 private:
  std::string buffer_;
};

std::string HexBytes(std::span<const std::uint8_t> bytes);
std::string HexText(std::string_view text);
// Two hex digits per byte; nullopt for an odd length or a character that is no hex digit.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view hex);
// A number in hex digits (at most 16), nullopt for anything else.
std::optional<std::uint64_t> ParseHexNumber(std::string_view hex);
// A 32-bit value as the target lays it out: four bytes, least significant first.
std::string HexWordLittle(std::uint32_t value);

}  // namespace cfsim::gdb

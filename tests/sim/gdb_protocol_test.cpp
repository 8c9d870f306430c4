// The GDB server's pieces that need no debugger: packets on the wire, the endpoint of --gdb, and
// which accesses set off which watchpoint. The sessions with the real gdb are gdb/gdb_sessions.sh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdb/connection.h"
#include "gdb/rsp_packet.h"
#include "gdb/stop_points.h"

namespace cfsim::gdb {
namespace {

TEST(GdbPacket, FramesWithTheChecksumAndEscapesWhatTheWireReserves) {
  EXPECT_EQ(FramePacket("OK"), "$OK#9a");
  EXPECT_EQ(FramePacket(""), "$#00");
  // '#', '$', '}' and '*' go as '}' and the byte xor 0x20; the checksum covers what is sent.
  EXPECT_EQ(FramePacket("a#b"), "$a}\x03" "b#43");
  for (const std::string& payload : std::vector<std::string>{"a#b", "$}*", "m9d030000,4", std::string("\x03\x7f\xff", 3)}) {
    PacketReader reader;
    reader.Feed(FramePacket(payload));
    const auto in = reader.Next();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->kind, Incoming::Kind::Packet);
    EXPECT_EQ(in->payload, payload);
  }
}

TEST(GdbPacket, ReaderTakesBytesAsTheyComeAndTellsAcksInterruptsAndBadChecksums) {
  PacketReader reader;
  const std::string stream = "+$qSupported:xmlRegisters=mips#" + FramePacket("qSupported:xmlRegisters=mips").substr(30) +
                             "\x03-$g#00$g#67";
  std::vector<Incoming> got;
  for (char c : stream) {  // one byte at a time: no packet is taken before its checksum is here
    reader.Feed(std::string(1, c));
    while (auto in = reader.Next()) got.push_back(*in);
  }
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].kind, Incoming::Kind::Ack);
  EXPECT_EQ(got[1].kind, Incoming::Kind::Packet);
  EXPECT_EQ(got[1].payload, "qSupported:xmlRegisters=mips");
  EXPECT_EQ(got[2].kind, Incoming::Kind::Interrupt);
  EXPECT_EQ(got[3].kind, Incoming::Kind::Nack);
  EXPECT_EQ(got[4].kind, Incoming::Kind::BadPacket);
  EXPECT_EQ(got[5].kind, Incoming::Kind::Packet);
  EXPECT_EQ(got[5].payload, "g");
}

TEST(GdbPacket, ReaderDropsAPacketThatNeverEnds) {
  PacketReader reader;
  reader.Feed("$m" + std::string(PacketReader::kLongestPacket, '0'));
  const auto dropped = reader.Next();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->kind, Incoming::Kind::BadPacket);
  reader.Feed(FramePacket("?"));
  const auto next = reader.Next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->payload, "?");
}

TEST(GdbPacket, HexBothWays) {
  const std::uint8_t bytes[] = {0x00, 0x9d, 0xff};
  EXPECT_EQ(HexBytes(bytes), "009dff");
  EXPECT_EQ(HexWordLittle(0x9D030034), "3400039d");
  EXPECT_EQ(ParseHexBytes("009DfF"), (std::vector<std::uint8_t>{0x00, 0x9d, 0xff}));
  EXPECT_FALSE(ParseHexBytes("0"));
  EXPECT_FALSE(ParseHexBytes("xx"));
  EXPECT_EQ(ParseHexNumber("ffffffff9d030000"), 0xffffffff9d030000ull);
  EXPECT_FALSE(ParseHexNumber("1ffffffff9d030000"));
  EXPECT_FALSE(ParseHexNumber(""));
  EXPECT_EQ(HexText("time"), "74696d65");
}

TEST(GdbEndpoint, PortWithOrWithoutHost) {
  struct Case {
    const char* text;
    const char* host;
    int port;  // -1: a usage error
  };
  const Case cases[] = {
      {"3333", "127.0.0.1", 3333}, {"0", "127.0.0.1", 0},          {":1234", "127.0.0.1", 1234},
      {"localhost:1234", "localhost", 1234}, {"0.0.0.0:99", "0.0.0.0", 99}, {"[::1]:4000", "::1", 4000},
      {"", nullptr, -1},           {"gdb", nullptr, -1},           {"65536", nullptr, -1},
      {"12a", nullptr, -1},        {"-1", nullptr, -1},            {"host:", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SimResult<Endpoint> e = ParseEndpoint(c.text);
    if (c.port < 0) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().kind, SimError::Kind::Usage);
      continue;
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->host, c.host);
    EXPECT_EQ(e->port, c.port);
  }
}

TEST(GdbStopPoints, BreakpointsHoldForEitherSegment) {
  StopPoints points;
  points.AddBreakpoint(0x9D030010);
  points.AddBreakpoint(0x9D030010);  // gdb may put two at one place
  EXPECT_TRUE(points.BreakpointAt(0xBD030010));
  EXPECT_TRUE(points.BreakpointIn(0x9D030000, 0x9D030010));
  EXPECT_FALSE(points.BreakpointIn(0x9D030014, 0x9D030100));
  EXPECT_TRUE(points.RemoveBreakpoint(0x9D030010));
  EXPECT_TRUE(points.BreakpointAt(0x9D030010));
  EXPECT_TRUE(points.RemoveBreakpoint(0x9D030010));
  EXPECT_FALSE(points.BreakpointAt(0x9D030010));
  EXPECT_FALSE(points.RemoveBreakpoint(0x9D030010));
  EXPECT_TRUE(points.Empty());
}

TEST(GdbStopPoints, WatchpointsSeeTheAccessesThatReachTheirBytes) {
  constexpr std::uint32_t kLatB = 0xBF886130;
  StopPoints points;
  points.AddWatchpoint(WatchKind::Write, kLatB, 4);
  points.AddWatchpoint(WatchKind::Read, 0x80000100, 8);  // a BASIC INTEGER
  points.AddWatchpoint(WatchKind::Access, 0xA0000200, 2);
  struct Case {
    Access access;
    bool hits;
    std::uint32_t reported;
  };
  const Case cases[] = {
      {{kLatB, 4, true}, true, kLatB},
      {{0x9F886130, 4, true}, true, kLatB},     // kseg0's LATB is the same register
      {{kLatB + 4, 4, true}, true, kLatB},      // LATBCLR
      {{kLatB + 8, 4, true}, true, kLatB},      // LATBSET
      {{kLatB + 12, 4, true}, true, kLatB},     // LATBINV
      {{kLatB - 0x10, 4, true}, true, kLatB},   // PORTB: a store to it goes to LATB
      {{kLatB - 0x08, 4, true}, true, kLatB},   // PORTBSET
      {{kLatB - 0x20, 4, true}, false, 0},      // TRISB
      {{kLatB + 0x10, 4, true}, false, 0},      // ODCB
      {{kLatB, 4, false}, false, 0},            // a read of LATB is no write
      {{0x80000104, 4, false}, true, 0x80000104},
      {{0xA0000107, 1, false}, true, 0x80000107},
      {{0x80000100, 8, true}, false, 0},        // a store to a read watchpoint
      {{0x800000FC, 4, false}, false, 0},
      {{0x800001FF, 2, true}, true, 0xA0000200},  // one byte of two inside
      {{0x80000202, 1, false}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access.address << " " << c.access.size << (c.access.store ? " store" : " load"));
    const auto hit = points.Hit(c.access);
    ASSERT_EQ(hit.has_value(), c.hits);
    if (hit) {
      EXPECT_EQ(hit->address, c.reported);
    }
  }
  EXPECT_TRUE(points.RemoveWatchpoint(WatchKind::Write, kLatB, 4));
  EXPECT_FALSE(points.Hit(Access{kLatB + 8, 4, true}));
  EXPECT_FALSE(points.RemoveWatchpoint(WatchKind::Write, kLatB, 4));
}

}  // namespace
}  // namespace cfsim::gdb

// The GDB server on a machine, spoken to over a socket pair: the replies to packets a normal gdb
// session never sends (errors for what cannot be), memory and registers as the machine has them,
// and no crash or hang for any stream of bytes. The sessions with the real gdb are
// gdb/gdb_sessions.sh.
#include "gdb/gdb_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/machine.h"
#include "gdb/connection.h"
#include "gdb/rsp_packet.h"
#include "gdb/target_description.h"
#include "sim_test_util.h"

namespace cfsim::gdb {
namespace {

using namespace mipsword;

struct Conversation {
  std::vector<std::string> replies;  // every packet the server sent, in order
  CallResult result;
};

// Sends bytes as the debugger; the machine makes one call meanwhile with the server attached,
// stopped before the call's first instruction as with --gdb. The debugger hangs up once it has
// sent them (the server takes that for a debugger gone), or, with stay, once the call is over.
Conversation Converse(Machine& machine, const std::string& bytes, bool stay = false) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[1], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  });
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (!stay) shutdown(fds[1], SHUT_WR);
  Conversation out;
  {
    std::unique_ptr<GdbServer> server = GdbServer::Over(Connection::Adopt(fds[0]), machine, 0);
    machine.AttachDebugger(server.get());
    out.result = machine.Call(machine.EntryAddress(), {});
    server->Exit(out.result.Returned() ? 0 : 1);
    machine.AttachDebugger(nullptr);
  }
  if (stay) shutdown(fds[1], SHUT_WR);
  reader.join();
  close(fds[1]);
  PacketReader packets;
  packets.Feed(received);
  while (std::optional<Incoming> in = packets.Next()) {
    if (in->kind == Incoming::Kind::Packet) out.replies.push_back(in->payload);
  }
  return out;
}

std::string Packets(const std::vector<std::string>& payloads) {
  std::string bytes;
  for (const std::string& p : payloads) bytes += FramePacket(p);
  return bytes;
}

MachineConfig Short() {
  MachineConfig config;
  config.maxInstructions = 100'000;
  return config;
}

TEST(GdbServer, AnswersEveryRequestWithOnePacketAndRefusesWhatCannotBe) {
  auto machine = MachineOfBody("seven", {Li(v0, 7)}, Short());
  ASSERT_TRUE(machine);
  struct Exchange {
    std::string request;
    std::string reply;
  };
  const std::string entry = HexWordLittle(machine->EntryAddress());
  const std::vector<Exchange> exchanges = {
      {"?", "T05thread:1;"},
      {"p25", entry},                           // the pc, before the first instruction
      {"p26", "xxxxxxxx"},                      // f0: the chip has no FPU
      {"p48", "E00"},                           // past the last register
      {"P26=00000000", "E00"},
      {"P4=78563412", "OK"},
      {"p4", "78563412"},
      {"m0,4", "E0e"},                          // the user segment holds no memory
      {"mbfc00000,4", "E0e"},                   // the interpreter's code, which cfsim does not have
      {"mbfc00100,8", "0800e00300000000"},      // the first service stub: jr ra; nop
      {"m80000000,4", "005a6202"},              // the CPU clock the host's table points to
      {"mbf886130,4", "00000000"},              // LATB
      {"Mbf886138,4:20000000", "OK"},           // LATBSET: bit 5
      {"mbf886130,4", "20000000"},
      {"mbf886138,4", "00000000"},              // SET registers read 0
      {"M0,4:00000000", "E0e"},
      {"Mbfc00100,4:00000000", "E0e"},          // the stubs are the host's
      {"M9d030000,4:09000224", "OK"},           // li v0, 9 in place of li v0, 7
      {"m9d030000,4", "09000224"},
      {"M9d030000,4:0900", "E00"},              // fewer bytes than the length
      {"Z0,9d030004,4", "OK"},
      {"z0,9d030004,4", "OK"},
      {"Z0,zz,4", "E00"},
      {"Z9,0,4", ""},                           // no such kind: not supported
      {"qXfer:features:read:target.xml:100000,10", "l"},
      {"qXfer:features:read:other.xml:0,10", "E00"},
      {"qRcmd,zz", "E00"},
      {"qOffsets", "Text=0;Data=0;Bss=0"},
      {"vCont?", "vCont;c;C;s;S"},
      {"vCont;t", "E00"},
      {"vCont;c:2", "E00"},                     // no thread 2
      {"X9d030000,0:", ""},
      {"", ""},
  };
  std::vector<std::string> requests;
  for (const Exchange& e : exchanges) requests.push_back(e.request);
  requests.push_back("c");
  const Conversation talk = Converse(*machine, Packets(requests), true);
  ASSERT_EQ(talk.replies.size(), exchanges.size() + 1);
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    SCOPED_TRACE(exchanges[i].request);
    EXPECT_EQ(talk.replies[i], exchanges[i].reply);
  }
  // The word written into flash is the one the call ran, and gdb hears the exit.
  ASSERT_TRUE(talk.result.Returned()) << FaultOf(talk.result);
  EXPECT_EQ(talk.result.v0, 9u);
  EXPECT_EQ(talk.replies.back(), "W00");
}

TEST(GdbServer, RegistersAndTargetDescriptionHoldTogether) {
  auto machine = MachineOfBody("seven", {Li(v0, 7)}, Short());
  ASSERT_TRUE(machine);
  const std::vector<std::string> requests = {"g", "p1d"};
  const Conversation talk = Converse(*machine, Packets(requests));
  ASSERT_GE(talk.replies.size(), 2u);
  const std::string& g = talk.replies[0];
  ASSERT_EQ(g.size(), std::size_t{kRegisterCount} * 8);
  EXPECT_EQ(g.substr(8 * kPcRegister, 8), HexWordLittle(machine->EntryAddress()));
  EXPECT_EQ(g.substr(8 * 29, 8), talk.replies[1]);  // sp, as p reads it
  EXPECT_EQ(talk.replies[1].substr(6), "80");       // in kseg0 RAM
  EXPECT_EQ(g.substr(8 * kFirstFpuRegister), std::string(8 * (kRegisterCount - kFirstFpuRegister), 'x'));
}

// The offsets of qXfer are hex; the pieces put together are the description.
TEST(GdbServer, TargetDescriptionComesInPieces) {
  auto machine = MachineOfBody("seven", {Li(v0, 7)}, Short());
  ASSERT_TRUE(machine);
  std::vector<std::string> requests;
  for (std::size_t offset = 0; offset < TargetXml().size() + 0x100; offset += 0x100) {
    char text[64];
    std::snprintf(text, sizeof text, "qXfer:features:read:target.xml:%zx,100", offset);
    requests.push_back(text);
  }
  const Conversation talk = Converse(*machine, Packets(requests));
  std::string xml;
  bool last = false;
  for (const std::string& piece : talk.replies) {
    if (last || piece.empty() || (piece[0] != 'm' && piece[0] != 'l')) break;
    xml += piece.substr(1);
    last = piece[0] == 'l';
  }
  EXPECT_TRUE(last);
  EXPECT_EQ(xml, TargetXml());
  EXPECT_NE(xml.find("org.gnu.gdb.mips.fpu"), std::string::npos);
}

// Any bytes at all: the call ends, one way or another, and cfsim with it.
TEST(GdbServer, SurvivesAnyStreamOfBytes) {
  const char* const kinds[] = {"?",  "g",  "G",  "p",  "P",  "m",  "M",  "Z0,", "z0,", "Z2,", "Z3,", "Z4,",
                               "c",  "s",  "C05", "S05", "vCont;", "vCont?", "qRcmd,", "qXfer:features:read:target.xml:",
                               "D",  "k",  "vKill;1", "H", "T", "qSupported", "q", "X",
                               // Addresses the machine has, for the rest to land on
                               "m9d03000", "M9d03000", "M9d030004,4:", "M8001ffd", "Z0,9d03000", "Z2,8001ff",
                               "Z4,bf8861", "P25=", "c9d03000", "s9d03000", "Mbf88613"};
  std::mt19937 random(26);
  for (int round = 0; round < 200; ++round) {
    auto machine = MachineOfBody("loop", {Li(t0, 3), Addiu(t0, t0, -1), 0x1500FFFE /* bne t0, zero, -2 */, 0,
                                          Sw(t0, 0, sp)},
                                 Short());
    ASSERT_TRUE(machine);
    std::string bytes;
    for (int n = 0; n < 60; ++n) {
      std::string payload = kinds[random() % std::size(kinds)];
      const int extra = static_cast<int>(random() % 24);
      for (int i = 0; i < extra; ++i) {
        const char alphabet[] = "0123456789abcdefABCDEF,:;=-x}#$*\x03 ";
        payload += alphabet[random() % (sizeof alphabet - 1)];
      }
      bytes += random() % 8 == 0 ? payload : FramePacket(payload);  // some without their frame
      if (random() % 10 == 0) bytes += random() % 2 ? "-" : "+";
    }
    const Conversation talk = Converse(*machine, bytes);
    SCOPED_TRACE(round);
    if (!talk.result.Returned()) {
      EXPECT_FALSE(FaultOf(talk.result).empty());
    }
  }
}

}  // namespace
}  // namespace cfsim::gdb

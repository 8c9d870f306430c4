// Loops that poll a pin or a port register: skipped up to the board's next change with the same
// results, times and records as running every turn; and, when nothing on the board will ever
// change what they wait for, ended at once with an error that says what they wait for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/device.h"
#include "engine/machine.h"
#include "mips_words.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

constexpr std::uint64_t kMs = 1'000'000'000;
const std::uint64_t kLimit = MachineConfig{}.timeLimitPs;

// Holds SCL low until a given time, then lets go: a clock stretch that ends at a known moment.
class StretchUntil : public Device {
 public:
  explicit StretchUntil(std::uint64_t untilPs) : until_(untilPs) {}
  std::string Name() const override { return "the stretching device"; }
  LinePulls Pulls() const override { return LinePulls{holding_, false}; }
  std::uint64_t NextEventPs() const override { return holding_ ? until_ : UINT64_MAX; }
  void StepTo(std::uint64_t t) override { holding_ = holding_ && t < until_; }

 private:
  std::uint64_t until_;
  bool holding_ = true;
};

// while (!(PORTB & 1 << 8)) {}, then v0 = PORTB; the first store clears ANSELB's RB8 and RB9
// bits unless another word is given for it.
std::vector<std::uint32_t> PortPoll(std::uint32_t setup = Sw(t1, 0x6104, t0)) {
  return {Lui(t0, 0xBF88), Li(t1, 0x300), setup, Lw(t1, 0x6120, t0), Andi(t1, t1, 0x100), Beq(t1, zero, -3), kNop,
          Lw(v0, 0x6120, t0)};
}

// while (PinLevel(5) == 0) {} through the host's table (bne: while it reads 1).
std::vector<std::uint32_t> PinPoll(bool whileHigh = false) {
  return {Move(t3, ra), Lui(s0, 0x9D00), Lw(t9, 0x20, s0), Jalr(t9), Li(a0, 5),
          whileHigh ? Bne(v0, zero, -4) : Beq(v0, zero, -4), kNop, Move(ra, t3)};
}

// Waits up to a0 core-timer ticks for RB8 to read 1; v0 = RB8's bit, 0 after a time-out.
std::vector<std::uint32_t> TimedPortWait() {
  return {Lui(t0, 0xBF88), Li(t1, 0x300), Sw(t1, 0x6104, t0), Mfc0Count(t2),
          Lw(t1, 0x6120, t0), Andi(t1, t1, 0x100), Bne(t1, zero, 6), kNop,
          Mfc0Count(t3), Subu(t3, t3, t2), Sltu(t3, t3, a0), Bne(t3, zero, -8), kNop,
          Move(v0, t1)};
}

enum class Wiring { HostPins, PortPins };

struct PollSetup {
  std::vector<std::uint32_t> body;
  Wiring wiring = Wiring::HostPins;
  std::uint64_t releasePs = 0;  // 0: no stretching device
  DeviceMode touch = DeviceMode::Present;
  std::uint64_t timeLimitPs = MachineConfig{}.timeLimitPs;
  std::vector<CallArg> args = {};
};

std::unique_ptr<Machine> Make(const PollSetup& s, bool skip) {
  MachineConfig config;
  config.skipWaits = skip;
  config.timeLimitPs = s.timeLimitPs;
  config.device.mode = s.touch;
  auto m = MachineOfBody("poll", s.body, config);
  if (!m) return nullptr;
  m->SetOptionByte(kOptionLcdCd, 5);
  m->SetOptionByte(kOptionLcdReset, 6);
  if (s.releasePs != 0) m->GetBoard().AddDevice(std::make_unique<StretchUntil>(s.releasePs));
  if (s.wiring == Wiring::PortPins) m->GetBoard().WireBusToPorts(*ParsePortPin("RB8"), *ParsePortPin("RB9"));
  return m;
}

// Everything a call leaves: its result, times, counts and error, the host calls, the edges.
std::string Record(const Machine& m, const CallResult& r) {
  std::string out = std::to_string(r.v0) + " " + std::to_string(r.startPs) + ".." + std::to_string(r.endPs) + " " +
                    std::to_string(r.instructions) + " [" + FaultOf(r) + "]\n";
  for (const ServiceCall& s : m.GetBoard().Services())
    out += std::to_string(s.timePs) + " " + std::to_string(s.lastTimePs) + " x" + std::to_string(s.repeat) + "\n";
  for (const BusEdge& e : m.GetBoard().Edges()) out += std::to_string(e.timePs) + (e.level ? " up\n" : " down\n");
  for (const BoardNote& n : m.GetBoard().Notes()) out += n.text + "\n";
  return out;
}

TEST(PollWait, SkippedUpToTheBoardsNextChangeExactly) {
  struct Case {
    const char* name;
    PollSetup setup;
    bool returns;
  };
  const Case cases[] = {
      {"port register", {PortPoll(), Wiring::PortPins, 1 * kMs}, true},
      {"host pin", {PinPoll(), Wiring::HostPins, 1 * kMs}, true},
      {"core timer and port register", {TimedPortWait(), Wiring::PortPins, 1 * kMs, DeviceMode::Present, kLimit, {CallArg{false, 100'000}}}, true},
      {"core timer runs out first", {TimedPortWait(), Wiring::PortPins, 20 * kMs, DeviceMode::Present, kLimit, {CallArg{false, 100'000}}}, true},
      {"time limit first", {PortPoll(), Wiring::PortPins, 5 * kMs, DeviceMode::Present, 2 * kMs}, false},
      {"host pin, time limit first", {PinPoll(), Wiring::HostPins, 5 * kMs, DeviceMode::Present, 2 * kMs}, false},
  };
  for (const Case& c : cases) {
    std::string records[2];
    for (bool skip : {false, true}) {
      auto m = Make(c.setup, skip);
      ASSERT_TRUE(m);
      const CallResult r = m->Call(m->EntryAddress(), c.setup.args);
      EXPECT_EQ(r.Returned(), c.returns) << c.name << ": " << FaultOf(r);
      records[skip] = Record(*m, r);
      if (skip) {
        EXPECT_GT(m->SkippedInstructions(), 0u) << c.name;
        EXPECT_LT(r.emulatedInstructions, 1000u) << c.name;
      }
    }
    EXPECT_EQ(records[0], records[1]) << c.name;
  }
}

TEST(PollWait, AWaitThatNothingWillEndFailsAtOnceAndSaysWhatItWaitsFor) {
  struct Case {
    const char* name;
    PollSetup setup;
    const char* says;
  };
  const std::string portLoop = ", at 0x9D03000C in poll: 8D096120 lw t1, 24864(t0)";
  const std::string pinLoop = ", at 0x9D03000C in poll: 0320F809 jalr t9";
  const Case cases[] = {
      {"analog pin", {PortPoll(kNop)}, "RB8, an analog input (its ANSELB bit is set), which reads 0"},
      {"input nothing drives", {PortPoll()}, "RB8, which nothing drives"},
      {"output", {PortPoll(Sw(t1, 0x6114, t0))},  // TRISBCLR: RB8 and RB9 outputs at 0, still analog
       "RB8, an analog input (its ANSELB bit is set), which reads 0"},
      {"bus line held", {PortPoll(), Wiring::PortPins, 0, DeviceMode::HoldingScl},
       "RB8 (SCL), which a device on the bus holds low for good"},
      {"host bus line held", {PinPoll(), Wiring::HostPins, 0, DeviceMode::HoldingScl},
       "pin 5 (SCL), which a device on the bus holds low for good"},
      {"host pin released", {PinPoll(true), Wiring::HostPins, 0, DeviceMode::Absent}, "pin 5 (SCL), which nothing drives"},
  };
  for (const Case& c : cases) {
    auto m = Make(c.setup, true);
    ASSERT_TRUE(m);
    const CallResult r = m->Call(m->EntryAddress(), {});
    ASSERT_FALSE(r.Returned()) << c.name;
    const std::string where = c.setup.body == PinPoll() || c.setup.body == PinPoll(true) ? pinLoop : portLoop;
    EXPECT_EQ(FaultOf(r), "the loop can never end: it waits for " + std::string(c.says) + where) << c.name;
    EXPECT_TRUE(r.ranOut) << c.name;
    EXPECT_LT(r.instructions, 100u) << c.name;
    EXPECT_EQ(r.fault->line, 0u) << c.name;  // a block of words with no listing lines
  }
}

TEST(PollWait, AnOutputPinIsNamedAsOne) {
  // ANSELBCLR, then TRISBCLR: RB8 is a digital output at 0, which the loop cannot change.
  std::vector<std::uint32_t> body = PortPoll();
  body.insert(body.begin() + 3, Sw(t1, 0x6114, t0));
  auto m = Make(PollSetup{body}, true);
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  EXPECT_NE(FaultOf(r).find("it waits for RB8, an output (its TRISB bit is clear), which only the code changes"),
            std::string::npos)
      << FaultOf(r);
}

TEST(PollWait, TheInputsALoopWaitsForAreThoseThatWouldEndIt) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> body;
    const char* says;
  };
  const Case cases[] = {
      // for (;;) t1 = PORTB + 1: nothing it reads ends it.
      {"goes round whatever it reads", {Lui(t0, 0xBF88), Lw(t1, 0x6120, t0), Addiu(t1, t1, 1), Beq(zero, zero, -3), kNop},
       "goes round whatever PORTB reads"},
      // while (!(PORTB & 0x300)): RB8 or RB9, the one analog, the other made digital.
      {"two pins", {Lui(t0, 0xBF88), Li(t1, 0x200), Sw(t1, 0x6104, t0), Lw(t1, 0x6120, t0), Andi(t1, t1, 0x300),
                    Beq(t1, zero, -3), kNop},
       "waits for RB8, an analog input (its ANSELB bit is set), which reads 0; or RB9, which nothing drives"},
      // while (LATB & 1): a register only the code writes.
      {"LAT", {Lui(t0, 0xBF88), Li(t1, 1), Sw(t1, 0x6138, t0), Lw(t1, 0x6130, t0), Andi(t1, t1, 1), Bne(t1, zero, -3), kNop},
       "waits for bit 0 of LATB, which only the code changes"},
  };
  for (const Case& c : cases) {
    auto m = MachineOfBody("poll", c.body);
    ASSERT_TRUE(m);
    const CallResult r = m->Call(m->EntryAddress(), {});
    EXPECT_EQ(FaultOf(r).rfind("the loop can never end: it " + std::string(c.says) + ", at ", 0), 0u)
        << c.name << ": " << FaultOf(r);
  }
}

TEST(PollWait, WithoutSkippingTheLoopRunsIntoTheLimits) {
  MachineConfig config;
  config.skipWaits = false;
  config.maxInstructions = 50'000;
  auto m = MachineOfBody("poll", PortPoll(), config);
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  EXPECT_TRUE(r.ranOut);
  EXPECT_NE(FaultOf(r).find("no return within 50000 instructions"), std::string::npos) << FaultOf(r);
}

}  // namespace
}  // namespace cfsim

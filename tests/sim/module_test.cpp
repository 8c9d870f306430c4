// The real touch-panel module, converted by cfconv, run at load addresses other than its link
// address.
#include "engine/machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "reports/report.h"
#include "reports/vcd.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

#ifdef TAPSENSE_MERGE
// Simulated times are counted in picoseconds, so a microsecond is 10^6 of them and a second 10^12;
// at 40 MHz one CPU cycle is 25'000.
constexpr std::uint64_t kUs = 1'000'000;
constexpr std::uint64_t kSecond = 1'000'000'000'000ULL;
constexpr int kScl = 200;  // stored as -56
constexpr int kSda = 3;
// The pin as the option byte and the host calls show it: 200 does not fit a signed byte, so it
// reads back as 200 - 256 = -56. Pass kScl to main, but compare recorded arguments with this one.
constexpr std::int32_t kSclAsInt = -56;

// The monitor keeps the events of all calls made on a machine, so formatting starts at this call's
// first event. Each line is cut after its first pair of spaces, which leaves text such as "START
// 70+ F0+ 5A+ STOP"; the helper relies on that pair being there.
std::vector<std::string> TransfersOf(const Machine& m, const CallResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : FormatTransfers(m.GetBoard().Monitor().Events(), r.firstEvent)) {
    out.push_back(line.substr(line.find("  ") + 2));
  }
  return out;
}

// Violations pile up over the machine's life as well; starting at firstViolation keeps those of
// earlier calls, main included, out of the result.
std::vector<std::string> ViolationsOf(const Machine& m, const CallResult& r) {
  std::vector<std::string> out;
  const auto& v = m.GetBoard().Monitor().Violations();
  for (std::size_t i = r.firstViolation; i < v.size(); ++i) out.push_back(v[i].text);
  return out;
}

// The false flag marks arguments that are not BASIC variables: the function gets the number
// itself, where main gets BASIC arguments.
std::vector<CallArg> Plain(std::int64_t a, std::int64_t b) { return {CallArg{false, a}, CallArg{false, b}}; }

// Loads the merged listing afresh for each test and hands out machines whose pins main has already
// bound. The listing must hold exactly one block, since Bound and Block both take blocks[0].
class TapsenseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto read = ReadListingFile(TAPSENSE_MERGE);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use blocks[0]
    // without checking it again.
    ASSERT_TRUE(read) << read.error().message;
    listing_ = std::move(*read);
    ASSERT_EQ(listing_.blocks.size(), 1u);
  }
  // A machine with main already run on the two pins.
  std::unique_ptr<Machine> Bound(MachineConfig config) {
    auto made = Machine::Create(listing_.blocks[0], config);
    // ASSERT_ macros need a function returning void, so a failed Create is recorded here and
    // answered with nullptr. A main that faults is recorded too, but the machine is still
    // returned.
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return nullptr;
    std::unique_ptr<Machine> m = std::move(*made);
    // main leaves the two pin numbers in the option bytes. A test that calls the register
    // functions without this step would have no pins bound.
    CallResult r = m->Call("main", {CallArg{true, kScl}, CallArg{true, kSda}});
    EXPECT_TRUE(r.Returned()) << FaultOf(r);
    return m;
  }
  const ListingBlock& Block() const { return listing_.blocks[0]; }
  Listing listing_;
};

TEST_F(TapsenseTest, MainBindsThePinsAtEveryLoadAddress) {
  // The highest address at which the block still fits: its last word ends exactly at the end of
  // flash.
  const std::uint32_t top = kFlashBase + kFlashSize - static_cast<std::uint32_t>(Block().words.size() * 4);
  for (std::uint32_t load : {0x9D000100u, 0x9D031234u, 0x9D040000u, top}) {
    MachineConfig config;
    config.loadAddress = load;
    auto made = Machine::Create(Block(), config);
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<Machine> m = std::move(*made);
    CallResult r = m->Call("main", {CallArg{true, kScl}, CallArg{true, kSda}});
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.Result64(), 0);
    EXPECT_EQ(m->OptionByte(kOptionLcdCd), kSclAsInt);
    EXPECT_EQ(m->OptionByte(kOptionLcdReset), kSda);
    std::vector<std::vector<std::int32_t>> calls;
    for (std::size_t i = r.firstService; i < m->GetBoard().Services().size(); ++i) {
      const ServiceCall& s = m->GetBoard().Services()[i];
      // Each host call is flattened to its service number followed by just the arguments it was
      // given, so one comparison checks the order, the number of calls and the argument counts.
      std::vector<std::int32_t> c = {static_cast<std::int32_t>(s.service)};
      for (int a = 0; a < s.argCount; ++a) c.push_back(s.args[static_cast<std::size_t>(a)]);
      calls.push_back(c);
    }
    const auto drive = static_cast<std::int32_t>(HostService::PinDrive);
    const auto setup = static_cast<std::int32_t>(HostService::PinSetup);
    // The data pin is handled fully before the clock pin, with the same three calls for each. The
    // clock appears as -56, not 200.
    const std::vector<std::vector<std::int32_t>> expected = {
        {drive, kSda, 5},       {setup, kSda, 8, 0},       {setup, kSda, 101, 0},
        {drive, kSclAsInt, 5},  {setup, kSclAsInt, 8, 0},  {setup, kSclAsInt, 101, 0},
    };
    EXPECT_EQ(calls, expected) << std::hex << load;
    // Binding must leave the bus alone: no transfer, and not even a single edge on either line.
    EXPECT_TRUE(TransfersOf(*m, r).empty());
    EXPECT_TRUE(m->GetBoard().Edges().empty());
    EXPECT_TRUE(r.busLeftBusy.empty());
  }
}

TEST_F(TapsenseTest, RegisterWriteAndReadOnTheBus) {
  for (std::uint32_t load : {0x9D000100u, 0x9D031234u, 0x9D07E000u}) {
    MachineConfig config;
    config.loadAddress = load;
    auto m = Bound(config);
    ASSERT_NE(m, nullptr);

    CallResult w = m->Call("FT6206_Write_Reg", Plain(0x1F0, 0x5A));  // only the low 8 bits are sent
    ASSERT_TRUE(w.Returned()) << FaultOf(w);
    // 70 is the device's 7-bit address 0x38 shifted left with the write bit 0; 71 in the read
    // below is the same address with the read bit 1. A plus is an acknowledged byte, a minus one
    // that was not.
    EXPECT_EQ(TransfersOf(*m, w), std::vector<std::string>{"START 70+ F0+ 5A+ STOP"});
    EXPECT_EQ(m->GetBoard().Touch().Register(0xF0), 0x5A);
    // gtest evaluates the streamed text only when the expectation fails, and then the list has an
    // element 0 to show.
    EXPECT_TRUE(ViolationsOf(*m, w).empty()) << ViolationsOf(*m, w)[0];

    CallResult r = m->Call("FT6206_Read_Reg", Plain(0xA3, 0));
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 0x06u);
    // The minus after 06 is the master's own refusal to acknowledge, which tells the device that
    // no further byte is wanted and lets go of SDA for the STOP.
    EXPECT_EQ(TransfersOf(*m, r), std::vector<std::string>{"START 70+ A3+ RESTART 71+ 06- STOP"});
    EXPECT_TRUE(ViolationsOf(*m, r).empty()) << ViolationsOf(*m, r)[0];
    // The byte read goes with the data pin set up as an input and back.
    bool input = false, normal = false;
    for (std::size_t i = r.firstService; i < m->GetBoard().Services().size(); ++i) {
      const ServiceCall& s = m->GetBoard().Services()[i];
      if (s.service != HostService::PinSetup) continue;
      EXPECT_EQ(s.args[0], kSda);
      if (s.args[1] == 2) input = true;
      // Taking the value of input makes the order count: a setup with 8 seen before the one with 2
      // leaves normal false, and only one that follows it sets normal to true.
      if (s.args[1] == 8) normal = input;
    }
    EXPECT_TRUE(input && normal);

    // Register 0x02 then reads as the one touch, and 0x04 as the low byte of 0x155, which is 0x55.
    // Register 0xF0 still holds the 0x5A written above, because device state lasts from call to
    // call.
    m->GetBoard().Touch().SetTouch(1, 0x155, 0x0AA);
    r = m->Call("FT6206_Read_Reg", Plain(0x02, 0));
    EXPECT_EQ(r.v0, 1u);
    r = m->Call("FT6206_Read_Reg", Plain(0x04, 0));
    EXPECT_EQ(r.v0, 0x55u);
    r = m->Call("FT6206_Read_Reg", Plain(0xF0, 0));
    EXPECT_EQ(r.v0, 0x5Au);
    EXPECT_TRUE(m->GetBoard().Notes().empty()) << m->GetBoard().Notes()[0].text;

    // ack non-zero: the device goes on with register 0xF1, whose top bit is 0, holds SDA low
    // and so keeps the STOP off the wire. Reported, not mended.
    r = m->Call("FT6206_Read_Reg", Plain(0xF0, 1));
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 0x5Au);
    EXPECT_EQ(TransfersOf(*m, r), std::vector<std::string>{"START 70+ F0+ RESTART 71+ 5A+"});
    ASSERT_EQ(r.busLeftBusy.size(), 2u);
    EXPECT_NE(r.busLeftBusy[0].text.find("no STOP"), std::string::npos);
    EXPECT_EQ(r.busLeftBusy[1].text, "bus left busy: SDA held low by the device");
  }
}

TEST_F(TapsenseTest, AbsentAndStretchingDevices) {
  MachineConfig absent;
  absent.device.mode = DeviceMode::Absent;
  auto m = Bound(absent);
  CallResult w = m->Call("FT6206_Write_Reg", Plain(0x80, 1));
  ASSERT_TRUE(w.Returned()) << FaultOf(w);
  // The write does not stop at a missing acknowledge: all three bytes go out, and the STOP still
  // follows.
  EXPECT_EQ(TransfersOf(*m, w), std::vector<std::string>{"START 70- 80- 01- STOP"});
  CallResult r = m->Call("FT6206_Read_Reg", Plain(0xA3, 0));
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  // With no device to pull SDA low the line stays high, so all eight bits read as 1.
  EXPECT_EQ(r.v0, 0xFFu);
  EXPECT_TRUE(r.busLeftBusy.empty());

  MachineConfig stretching;
  stretching.device = DeviceSettings{DeviceMode::Stretching, 50 * kUs};
  m = Bound(stretching);
  r = m->Call("FT6206_Read_Reg", Plain(0xA3, 0));
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, 0x06u);
  EXPECT_TRUE(ViolationsOf(*m, r).empty()) << ViolationsOf(*m, r)[0];
  // The stretch lengthens the low phase of the clock, so it must show in the longest tLOW, while
  // the line above demands that it is not counted as a violation.
  EXPECT_GE(m->GetBoard().Monitor().Figure(TimingParameter::tLOW).maxPs, 50 * kUs);
  // Two stretches (after 0x70 and 0x71), each waited for inside the next bit.
  EXPECT_GE(r.endPs - r.startPs, 100 * kUs);
}

// Runs of HostPinLevel on SCL that read 0: one per clock-stretch wait, from the index first.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Waits(const Machine& m, std::size_t first) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> waits;
  const auto& s = m.GetBoard().Services();
  for (std::size_t i = first; i < s.size(); ++i) {
    if (s[i].service == HostService::PinLevel && s[i].args[0] == kSclAsInt && s[i].result == 0) {
      // One record stands for a whole run of polls: timePs is its first poll and lastTimePs its
      // last, so their difference is the length of the wait.
      waits.emplace_back(s[i].timePs, s[i].lastTimePs);
    }
  }
  return waits;
}

TEST_F(TapsenseTest, ClockHeldLowForGoodEndsEveryBitAtItsTimeOut) {
  // The time-out is 5 s of simulated time at any clock; a low clock keeps the run short.
  for (std::uint32_t hz : {320'000u, 160'000u}) {
    MachineConfig config;
    config.cpuHz = hz;
    config.device.mode = DeviceMode::HoldingScl;
    auto m = Bound(config);
    CallResult w = m->Call("FT6206_Write_Reg", Plain(0x80, 1));
    ASSERT_TRUE(w.Returned()) << FaultOf(w);
    auto waits = Waits(*m, w.firstService);
    // Three bytes of nine clocks each, eight data bits and the acknowledge: 3 * 9 = 27, and each
    // clock runs into its own time-out.
    EXPECT_EQ(waits.size(), 27u);
    for (auto [from, to] : waits) {
      // The first and last polls lie inside the time-out, so the run may be a little shorter than
      // 5 s but not longer. The 100 us of slack are 32 cycles at 320 kHz and 16 at 160 kHz.
      EXPECT_GE(to - from, 5 * kSecond - 100 * kUs);
      EXPECT_LE(to - from, 5 * kSecond);
    }
    // 27 waits of 5 s are 135 s; everything else in the call may add a thousandth of that, 0.135
    // s.
    EXPECT_LE(w.endPs - w.startPs, 27 * 5 * kSecond + 27 * 5 * kSecond / 1000);
    // The 1 that was sent never reached the register, as no bit was clocked in.
    EXPECT_EQ(m->GetBoard().Touch().Register(0x80), 128);
    if (hz != 320'000u) continue;

    CallResult r = m->Call("FT6206_Read_Reg", Plain(0xA3, 0));
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.v0, 0u);  // every bit read timed out
    EXPECT_EQ(Waits(*m, r.firstService).size(), 35u);
    EXPECT_LE(r.endPs - r.startPs, 35 * 5 * kSecond + 35 * 5 * kSecond / 1000);
    // START, repeated START and STOP all meet the held clock.
    std::vector<BusEventKind> kinds;
    for (std::size_t i = r.firstEvent; i < m->GetBoard().Monitor().Events().size(); ++i)
      kinds.push_back(m->GetBoard().Monitor().Events()[i].kind);
    // A START or STOP needs SDA to change while SCL is high, which the held clock prevents. The
    // list is compared whole, so no byte may have been recorded between them either.
    EXPECT_EQ(kinds, (std::vector<BusEventKind>{BusEventKind::BrokenStart, BusEventKind::BrokenStart,
                                                BusEventKind::BrokenStop}));
    ASSERT_FALSE(r.busLeftBusy.empty());
    EXPECT_EQ(r.busLeftBusy.back().text, "bus left busy: SCL held low by the device");
  }
}

TEST_F(TapsenseTest, DelayStepIsOnePointTwoFiveMicrosecondsAtAnyClock) {
  for (std::uint32_t hz : {40'000'000u, 120'000'000u}) {
    MachineConfig config;
    config.cpuHz = hz;
    // Host calls cost no cycles here, so the gap measured below is made up of the module's own
    // instructions and its delay.
    config.serviceCycles = 0;
    auto m = Bound(config);
    CallResult w = m->Call("FT6206_Write_Reg", Plain(0x80, 1));
    ASSERT_TRUE(w.Returned()) << FaultOf(w);
    // In the START, SDA is pulled low, one delay step passes, then SCL is pulled low.
    const auto& s = m->GetBoard().Services();
    // The search stops one short of the end, so that a record after the match exists. If the
    // pull-down is never found, the ASSERT_LT below fails before s[i + 1] is read.
    std::size_t i = w.firstService;
    while (i + 1 < s.size() && !(s[i].service == HostService::PinDrive && s[i].args[0] == kSda && s[i].args[1] == -3)) ++i;
    ASSERT_LT(i + 1, s.size());
    ASSERT_EQ(s[i + 1].args[0], kSclAsInt);
    ASSERT_EQ(s[i + 1].args[1], -3);
    const std::uint64_t gap = s[i + 1].timePs - s[i].timePs;
    const std::uint64_t cycle = kSecond / hz;
    EXPECT_GE(gap, 1'250'000u) << hz;
    // The 40 cycles cover the code around the delay: 1 us at 40 MHz, about 0.33 us at 120 MHz. The
    // step itself is 50 cycles at the first clock and 150 at the second, so a delay that ignored
    // the clock would fail one of the bounds.
    EXPECT_LE(gap, 1'250'000u + 40 * cycle) << hz;
    // Every fast-mode minimum that has a delay step in it holds; the low phase of a written
    // bit has none, so tLOW is left to the report.
    for (TimingParameter p : {TimingParameter::tHIGH, TimingParameter::tSU_STA, TimingParameter::tHD_STA,
                              TimingParameter::tSU_STO}) {
      EXPECT_EQ(m->GetBoard().Monitor().Figure(p).violations, 0u) << TimingParameterName(p) << " at " << hz;
    }
  }
}

TEST_F(TapsenseTest, JoinBlocksBehaveLikeTheMergeFunctions) {
#ifdef TAPSENSE_JOIN
  auto join = ReadListingFile(TAPSENSE_JOIN);
  ASSERT_TRUE(join.has_value()) << join.error().message;
  EXPECT_EQ(FindBlock(join->blocks, "main"), nullptr);
  const ListingBlock* delay = FindBlock(join->blocks, "Delay");
  ASSERT_NE(delay, nullptr);

  MachineConfig config;
  // Differs from the default load address that the merged machine uses, so the equal counts below
  // also show that Delay runs alike wherever it is placed.
  config.loadAddress = 0x9D012344;
  auto made = Machine::Create(*delay, config);
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Machine> alone = std::move(*made);
  auto merged = Bound(MachineConfig{});
  for (std::int64_t ticks : {0, 1, 25, 1000}) {
    CallResult a = alone->Call("Delay", {CallArg{false, ticks}});
    CallResult b = merged->Call("Delay", {CallArg{false, ticks}});
    ASSERT_TRUE(a.Returned() && b.Returned()) << FaultOf(a) << FaultOf(b);
    EXPECT_EQ(a.instructions, b.instructions) << ticks;
    EXPECT_EQ(a.endPs - a.startPs, b.endPs - b.startPs) << ticks;
    // The core timer advances once every two CPU cycles, and a cycle is 25'000 ps at the default
    // 40 MHz: 1000 ticks must take at least 50 us. For 0 ticks the bound is 0 and only the
    // comparison with the merged block tells anything.
    EXPECT_GE(a.endPs - a.startPs, static_cast<std::uint64_t>(ticks) * 2 * 25'000);
  }

  // A block that calls a function of another block cannot stand alone: it says so.
  const ListingBlock* start = FindBlock(join->blocks, "BBStart");
  ASSERT_NE(start, nullptr);
  auto brokenMade = Machine::Create(*start, config);
  ASSERT_TRUE(brokenMade) << brokenMade.error().message;
  std::unique_ptr<Machine> broken = std::move(*brokenMade);
  CallResult r = broken->Call("BBStart", {CallArg{false, 25}});
  EXPECT_FALSE(r.Returned());
  EXPECT_NE(FaultOf(r).find("outside the loaded block"), std::string::npos) << FaultOf(r);

  // The whole listing loaded: the call from BBStart into Delay is named for what it is.
  auto wholeMade = Machine::Create(join->blocks, config);
  ASSERT_TRUE(wholeMade) << wholeMade.error().message;
  std::unique_ptr<Machine> whole = std::move(*wholeMade);
  // BBStart's call keeps the distance to Delay that the two had in the image, without the gap.
  ASSERT_EQ(whole->Blocks()[1].name, "BBStart");
  // The call is relative, so it lands as far before BBStart as Delay lay in the image. Delay is at
  // offset 0 there, hence start minus listingOffset: a BBStart from offset 0x40 loaded at
  // 0x9D012400 would reach 0x9D0123C0.
  const std::uint32_t reached = whole->Place(1).start - whole->Place(1).listingOffset;
  char at[16];
  std::snprintf(at, sizeof at, "%08X", reached);
  r = whole->Call("BBStart", {CallArg{true, 25}});
  EXPECT_FALSE(r.Returned());
  EXPECT_NE(FaultOf(r).find(std::string("execution left block BBStart into block Delay at 0x") + at +
                         ": the blocks of a Join listing cannot call each other"),
            std::string::npos)
      << FaultOf(r);
  // The fault above ended that call, not the machine: the next call on it must still run to its
  // end.
  CallResult d = whole->Call("Delay", {CallArg{false, 25}});
  EXPECT_TRUE(d.Returned()) << FaultOf(d);
#else
  GTEST_SKIP() << "no Join listing of the module";
#endif
}
// Everything a run leaves behind, as text: the calls, host calls, bus transfers, problems,
// notes, timing figures and the waveform.
std::string RunRecord(const Machine& m, const std::vector<CallResult>& calls) {
  std::string out;
  for (const CallResult& r : calls) {
    out += "call " + std::to_string(r.v0) + " " + std::to_string(r.v1) + " " + std::to_string(r.startPs) + ".." +
           std::to_string(r.endPs) + " " + std::to_string(r.instructions) + " [" + FaultOf(r) + "]";
    for (std::int64_t v : IntegersOf(r)) out += " " + std::to_string(v);
    for (const BusViolation& v : r.busLeftBusy) out += " | " + v.text;
    out += "\n";
  }
  const Board& b = m.GetBoard();
  // The time of the last poll is added, so that two runs whose waits begin together but end apart
  // give different records.
  for (const ServiceCall& s : b.Services()) out += FormatServiceCall(s) + " " + std::to_string(s.lastTimePs) + "\n";
  // Starts at event 0, not at a call's first event, so whatever main did while binding the pins is
  // part of the record.
  for (const std::string& t : FormatTransfers(b.Monitor().Events(), 0)) out += t + "\n";
  for (const BusViolation& v : b.Monitor().Violations()) out += std::to_string(v.timePs) + " " + v.text + "\n";
  for (const BoardNote& n : b.Notes()) out += std::to_string(n.timePs) + " " + n.text + "\n";
  for (int p = 0; p < kTimingParameterCount; ++p) {
    for (const TimingFigure& f : {b.Monitor().Figure(static_cast<TimingParameter>(p)),
                                  b.Monitor().CallFigure(static_cast<TimingParameter>(p))}) {
      out += std::to_string(f.count) + " " + std::to_string(f.minPs) + " " + std::to_string(f.minAtPs) + " " +
             std::to_string(f.maxPs) + " " + std::to_string(f.violations) + "\n";
    }
  }
  // The writer appends to out through the callback, so the waveform must be finished before the
  // last line is built from out.
  VcdWriter vcd([&out](std::string_view text) { out += text; }, b.InitialScl(), b.InitialSda());
  for (const BusEdge& e : b.Edges()) vcd.OnEdge(e);
  vcd.Finish(m.NowPs());
  // Cycles and the number of host calls must agree too. The count of skipped instructions is left
  // out, since the two runs are meant to differ in it.
  return out + std::to_string(m.Cycles()) + " " + std::to_string(m.GetBoard().ServiceCount()) + "\n";
}

// Skipping the waits on the core timer changes nothing anyone can see: every module scenario
// leaves the same record as running every instruction, and the waits were skipped.
TEST_F(TapsenseTest, SkippedWaitsLeaveTheSameRecordAsEveryInstruction) {
  struct Scenario {
    const char* name;
    std::uint32_t hz;
    DeviceSettings device;
    std::uint64_t timeLimitPs;
    std::uint64_t maxInstructions;
    std::function<std::vector<CallResult>(Machine&)> calls;
  };
  auto readAndWrite = [](Machine& m) {
    return std::vector<CallResult>{m.Call("FT6206_Write_Reg", Plain(0x80, 0x21)), m.Call("FT6206_Read_Reg", Plain(0xA3, 0)),
                                   m.Call("FT6206_Read_Reg", Plain(0x80, 1)), m.Call("Delay", {CallArg{false, 1000}})};
  };
  const std::uint64_t noLimit = MachineConfig{}.timeLimitPs;
  const std::uint64_t budget = MachineConfig{}.maxInstructions;
  const Scenario scenarios[] = {
      {"normal", 40'000'000, {}, noLimit, budget, readAndWrite},
      {"fast clock", 120'000'000, {}, noLimit, budget, readAndWrite},
      {"absent device", 40'000'000, {DeviceMode::Absent, 0}, noLimit, budget, readAndWrite},
      {"stretching device", 40'000'000, {DeviceMode::Stretching, 50 * kUs}, noLimit, budget, readAndWrite},
      {"odd stretch", 7'777'777, {DeviceMode::Stretching, 3 * kUs + 777}, noLimit, budget, readAndWrite},
      {"held SCL", 160'000, {DeviceMode::HoldingScl, 0}, noLimit, budget,
       [](Machine& m) { return std::vector<CallResult>{m.Call("FT6206_Write_Reg", Plain(0x80, 1))}; }},
      {"time limit in a wait", 40'000'000, {}, 1'000'000'000, budget,
       [](Machine& m) { return std::vector<CallResult>{m.Call("Delay", {CallArg{false, 0x7FFFFFFF}})}; }},
      {"time limit in a clock wait", 2'000'000, {DeviceMode::HoldingScl, 0}, 7 * kSecond, budget,
       [](Machine& m) { return std::vector<CallResult>{m.Call("FT6206_Read_Reg", Plain(0xA3, 0))}; }},
  };
  for (const Scenario& s : scenarios) {
    std::string records[2];
    for (bool skip : {false, true}) {
      MachineConfig config;
      config.cpuHz = s.hz;
      config.device = s.device;
      config.timeLimitPs = s.timeLimitPs;
      config.maxInstructions = s.maxInstructions;
      config.skipWaits = skip;
      auto m = Bound(config);
      ASSERT_NE(m, nullptr);
      std::vector<CallResult> calls = s.calls(*m);
      records[skip] = RunRecord(*m, calls);
      if (skip) {
        EXPECT_GT(m->SkippedInstructions(), 0u) << s.name;
      } else {
        EXPECT_EQ(m->SkippedInstructions(), 0u) << s.name;
      }
    }
    EXPECT_EQ(records[0], records[1]) << s.name;
  }
}
// The instruction budget counts the instructions the emulator runs: a skipped wait costs time,
// not work, so a long Delay returns when skipped and runs out of the budget when every turn runs.
TEST_F(TapsenseTest, TheBudgetCountsTheInstructionsThatRun) {
  // A register read with SCL held low for good, at 40 MHz with the default limits: 35 time-outs
  // of 5 s, over a billion instructions as the chip runs them, few of them run here.
  MachineConfig held;
  held.device.mode = DeviceMode::HoldingScl;
  auto h = Bound(held);
  ASSERT_NE(h, nullptr);
  const CallResult read = h->Call("FT6206_Read_Reg", Plain(0xA3, 0));
  ASSERT_TRUE(read.Returned()) << FaultOf(read);
  EXPECT_GT(read.instructions, held.maxInstructions);
  EXPECT_LT(read.emulatedInstructions, 100'000u);

  for (bool skip : {false, true}) {
    MachineConfig config;
    config.maxInstructions = 100'003;
    config.skipWaits = skip;
    auto m = Bound(config);
    ASSERT_NE(m, nullptr);
    const CallResult r = m->Call("Delay", {CallArg{false, 0x7FFFFFFF}});
    EXPECT_EQ(r.Returned(), skip) << FaultOf(r);
    EXPECT_EQ(r.ranOut, !skip);
    EXPECT_LE(r.emulatedInstructions, config.maxInstructions + 16);
    if (skip) {
      EXPECT_GT(r.instructions, 4'000'000'000u);  // 2^31 ticks of Count, two cycles each
      EXPECT_LT(r.emulatedInstructions, 1000u);
    } else {
      EXPECT_EQ(FaultOf(r).rfind("no return within 100003 instructions, the budget of a call (endless loop? "
                                 "--max-instructions raises it), at 0x",
                                 0),
                0u)
          << FaultOf(r);
    }
  }
}
#else
TEST(TapsenseTest, NeedsTheModule) { GTEST_SKIP() << "the tapsense module is not built (no mipsel toolchain?)"; }
#endif

}  // namespace
}  // namespace cfsim

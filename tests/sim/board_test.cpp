// The board without the CPU: a bit-banging master written here drives the pins, and the
// touch controller model, the bus monitor and the waveform writer are checked against it.
#include "devices/board.h"

#include <gtest/gtest.h>

#include "reports/report.h"
#include "reports/vcd.h"

namespace cfsim {
namespace {

constexpr int kScl = 7;
constexpr int kSda = -56;  // pins are plain ints; negative numbers are allowed
constexpr std::uint64_t kUs = 1'000'000;

struct Timing {
  std::uint64_t low = 2 * kUs, high = 2 * kUs, suSta = 2 * kUs, hdSta = 2 * kUs, suSto = 2 * kUs, buf = 2 * kUs;
};

// A careful master that waits for a stretched clock, with adjustable phase lengths.
struct Master {
  Board& b;
  Timing tm;
  std::uint64_t t = 10 * kUs;

  explicit Master(Board& board, Timing timing = {}) : b(board), tm(timing) {
    b.SetWiring(t, kScl, kSda);
    b.PinSetup(t, kScl, kSetupNormal, 0);
    b.PinSetup(t, kSda, kSetupNormal, 0);
  }
  void Release(int pin) { b.PinDrive(t, pin, kDriveRelease); }
  void Low(int pin) { b.PinDrive(t, pin, kDriveLow); }
  void Sda(bool high) { high ? Release(kSda) : Low(kSda); }
  void WaitForScl() {
    for (int i = 0; i < 1'000'000 && b.PinLevel(t, kScl) == 0; ++i) t += kUs / 10;
  }
  void Start() {  // from idle; the STOP before it waited tBUF
    Release(kSda);
    Release(kScl);
    Low(kSda);
    t += tm.hdSta;
    Low(kScl);
  }
  void RepeatedStart() {
    Release(kSda);
    t += tm.low;
    Release(kScl);
    WaitForScl();
    t += tm.suSta;
    Low(kSda);
    t += tm.hdSta;
    Low(kScl);
  }
  void Stop() {
    Low(kSda);
    t += tm.low;
    Release(kScl);
    WaitForScl();
    t += tm.suSto;
    Release(kSda);
    t += tm.buf;
  }
  bool Clock(bool sdaOut) {
    Sda(sdaOut);
    t += tm.low;
    Release(kScl);
    WaitForScl();
    t += tm.high;
    bool bit = b.PinLevel(t, kSda) != 0;
    Low(kScl);
    return bit;
  }
  bool Write(std::uint8_t v) {
    for (int i = 7; i >= 0; --i) Clock(((v >> i) & 1) != 0);
    return !Clock(true);
  }
  std::uint8_t Read(bool ack) {
    int v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 1) | (Clock(true) ? 1 : 0);
    Clock(!ack);
    return static_cast<std::uint8_t>(v);
  }
  void WriteReg(std::uint8_t reg, std::uint8_t data) {
    Start();
    Write(0x70);
    Write(reg);
    Write(data);
    Stop();
  }
  std::uint8_t ReadReg(std::uint8_t reg) {
    Start();
    Write(0x70);
    Write(reg);
    RepeatedStart();
    Write(0x71);
    std::uint8_t v = Read(false);
    Stop();
    return v;
  }
};

std::string Transfers(const Board& b) {
  std::string s;
  for (const std::string& line : FormatTransfers(b.Monitor().Events(), 0)) {
    s += line.substr(line.find("  ") + 2) + "\n";
  }
  return s;
}

TEST(Ft6206Model, AnswersRegisterWritesAndReadsWithAutoIncrement) {
  Board b;
  Master m(b);
  EXPECT_EQ(m.ReadReg(Ft6206::kChipId), 0x06);
  EXPECT_EQ(m.ReadReg(Ft6206::kVendorId), 0x11);
  EXPECT_EQ(m.ReadReg(Ft6206::kThreshold), 128);
  m.WriteReg(0x80, 0x42);
  EXPECT_EQ(b.Touch().Register(0x80), 0x42);

  // Three data bytes after the pointer go to three registers; reading on with ACK returns them.
  m.Start();
  EXPECT_TRUE(m.Write(0x70));
  EXPECT_TRUE(m.Write(0x10));
  EXPECT_TRUE(m.Write(0xA1));
  EXPECT_TRUE(m.Write(0xB2));
  EXPECT_TRUE(m.Write(0xC3));
  m.Stop();
  m.Start();
  m.Write(0x70);
  m.Write(0x10);
  m.RepeatedStart();
  m.Write(0x71);
  EXPECT_EQ(m.Read(true), 0xA1);
  EXPECT_EQ(m.Read(true), 0xB2);
  EXPECT_EQ(m.Read(false), 0xC3);
  m.Stop();
  EXPECT_EQ(b.Touch().Pointer(), 0x13);

  b.Touch().SetTouch(1, 0x123, 0x2AB);
  EXPECT_EQ(m.ReadReg(Ft6206::kTdStatus), 1);
  EXPECT_EQ(m.ReadReg(0x03), 0x81);  // contact event, x high nibble 1
  EXPECT_EQ(m.ReadReg(0x04), 0x23);
  EXPECT_EQ(m.ReadReg(0x05), 0x02);
  EXPECT_EQ(m.ReadReg(0x06), 0xAB);

  EXPECT_TRUE(b.Monitor().Violations().empty()) << b.Monitor().Violations()[0].text;
  EXPECT_TRUE(b.EndOfCall(m.t).empty());
}

TEST(Ft6206Model, SilentToOtherAddressesAndWhenAbsent) {
  Board b;
  Master m(b);
  m.Start();
  EXPECT_FALSE(m.Write(0x72));  // address 0x39
  EXPECT_FALSE(m.Write(0x80));
  m.Stop();

  Board absent(DeviceSettings{DeviceMode::Absent, 0});
  Master a(absent);
  a.Start();
  EXPECT_FALSE(a.Write(0x70));
  a.Stop();
  EXPECT_EQ(a.ReadReg(Ft6206::kChipId), 0xFF);
  EXPECT_EQ(Transfers(absent), "START 70- STOP\nSTART 70- A3- RESTART 71- FF- STOP\n");
}

TEST(Ft6206Model, StretchesAfterItsAddressAndACarefulMasterWaits) {
  Board b(DeviceSettings{DeviceMode::Stretching, 30 * kUs});
  Master m(b);
  EXPECT_EQ(m.ReadReg(Ft6206::kChipId), 0x06);
  EXPECT_TRUE(b.Monitor().Violations().empty());
  EXPECT_GE(b.Monitor().Figure(TimingParameter::tLOW).maxPs, 30 * kUs);
}

TEST(BusMonitor, DecodesTransfersAndReportsEachShortPhase) {
  struct Case {
    std::uint64_t Timing::*phase;
    TimingParameter parameter;
  };
  const Case cases[] = {
      {&Timing::low, TimingParameter::tLOW},     {&Timing::high, TimingParameter::tHIGH},
      {&Timing::suSta, TimingParameter::tSU_STA}, {&Timing::hdSta, TimingParameter::tHD_STA},
      {&Timing::suSto, TimingParameter::tSU_STO}, {&Timing::buf, TimingParameter::tBUF},
  };
  for (const Case& c : cases) {
    Timing tm;
    tm.*(c.phase) = 500'000;  // 0.5 us: below every fast-mode minimum
    Board b;
    Master m(b, tm);
    m.ReadReg(Ft6206::kChipId);
    m.WriteReg(0x80, 0x01);
    const TimingFigure& f = b.Monitor().Figure(c.parameter);
    EXPECT_GT(f.violations, 0u) << TimingParameterName(c.parameter);
    EXPECT_EQ(f.minPs, 500'000u) << TimingParameterName(c.parameter);
    for (int p = 0; p < kTimingParameterCount; ++p) {
      if (static_cast<TimingParameter>(p) != c.parameter) {
        EXPECT_EQ(b.Monitor().Figure(static_cast<TimingParameter>(p)).violations, 0u)
            << TimingParameterName(c.parameter) << " shortened, " << TimingParameterName(static_cast<TimingParameter>(p))
            << " reported";
      }
    }
    EXPECT_EQ(Transfers(b), "START 70+ A3+ RESTART 71+ 06- STOP\nSTART 70+ 80+ 01+ STOP\n");
  }
}

TEST(BusMonitor, DataChangeWhileClockHighInsideAByte) {
  Board b;
  Master m(b);
  m.Start();
  m.Write(0x70);
  m.Clock(true);
  m.Clock(false);
  // SDA rises while SCL is high in the middle of the byte: a STOP where none belongs.
  m.Sda(false);
  m.t += 2 * kUs;
  m.Release(kScl);
  m.t += 2 * kUs;
  m.Release(kSda);
  ASSERT_FALSE(b.Monitor().Violations().empty());
  EXPECT_NE(b.Monitor().Violations().back().text.find("after 2 bits"), std::string::npos);
  EXPECT_EQ(Transfers(b), "START 70+ [2 bits: 2] STOP\n");
}

TEST(BusMonitor, StretchThatMeetsAStopOrStartIsReportedAsSuch) {
  // A master with no clock-stretch wait in its STOP: the device still holds SCL after the ACK
  // of its address, so SDA rises with SCL low and no STOP reaches the wire.
  Board b(DeviceSettings{DeviceMode::Stretching, 100 * kUs});
  Master m(b);
  m.Start();
  m.Write(0x70);
  m.Low(kSda);
  m.t += 2 * kUs;
  m.Release(kScl);  // no wait
  m.t += 2 * kUs;
  m.Release(kSda);
  const std::uint64_t end = m.t;
  std::vector<BusViolation> left = b.EndOfCall(end);
  bool lostStop = false;
  for (const BusViolation& v : b.Monitor().Violations()) lostStop |= v.text.rfind("STOP lost", 0) == 0;
  EXPECT_TRUE(lostStop);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NE(left[0].text.find("no STOP"), std::string::npos);
  EXPECT_EQ(left[1].text, "bus left busy: SCL held low by the device");

  // A START attempted into a stretch is lost the same way.
  Board b2(DeviceSettings{DeviceMode::Stretching, 100 * kUs});
  Master m2(b2);
  m2.Start();
  m2.Write(0x70);
  m2.Release(kSda);
  m2.Release(kScl);
  m2.t += 2 * kUs;
  m2.Low(kSda);
  ASSERT_FALSE(b2.Monitor().Events().empty());
  EXPECT_EQ(b2.Monitor().Events().back().kind, BusEventKind::BrokenStart);

  // Once the stretch is over the line comes back up by itself.
  EXPECT_EQ(b.PinLevel(end + 200 * kUs, kScl), 1);
}

TEST(BusMonitor, ReadWithAckLeavesSdaHeldByTheDevice) {
  Board b;
  b.Touch().SetRegister(0x81, 0x12);  // top bit 0: the device drives 0 after the ACK
  Master m(b);
  m.Start();
  m.Write(0x70);
  m.Write(0x80);
  m.RepeatedStart();
  m.Write(0x71);
  m.Read(true);
  m.Stop();
  std::vector<BusViolation> left = b.EndOfCall(m.t);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NE(left[0].text.find("no STOP"), std::string::npos);
  EXPECT_EQ(left[1].text, "bus left busy: SDA held low by the device");

  // With the next register's top bit 1 the STOP gets through.
  Board ok;
  ok.Touch().SetRegister(0x81, 0x80);
  Master m2(ok);
  m2.Start();
  m2.Write(0x70);
  m2.Write(0x80);
  m2.RepeatedStart();
  m2.Write(0x71);
  m2.Read(true);
  m2.Stop();
  EXPECT_TRUE(ok.EndOfCall(m2.t).empty());
}

TEST(BusMonitor, ClockHeldLowForGood) {
  Board b(DeviceSettings{DeviceMode::HoldingScl, 0});
  Master m(b);
  EXPECT_EQ(b.PinLevel(m.t, kScl), 0);  // from the moment the device is wired
  m.Release(kSda);
  m.Release(kScl);
  m.t += 2 * kUs;
  m.Low(kSda);
  EXPECT_EQ(b.PinLevel(m.t + 1'000 * kUs, kScl), 0);
  ASSERT_EQ(b.Monitor().Events().size(), 1u);
  EXPECT_EQ(b.Monitor().Events()[0].kind, BusEventKind::BrokenStart);
  std::vector<BusViolation> left = b.EndOfCall(m.t);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].text, "bus left busy: SCL held low by the device");
  EXPECT_EQ(left[1].text, "bus left busy: SDA held low by the driver");
}

TEST(Pins, SetUpCodesAndMisuseAreModelled) {
  Board b;
  b.SetWiring(0, kScl, kSda);
  b.PinDrive(1000, kSda, kDriveLow);  // before set-up: reported, still acts
  EXPECT_EQ(b.PinLevel(2000, kSda), 0);
  b.PinSetup(3000, kSda, kSetupInput, 0);
  EXPECT_EQ(b.PinLevel(4000, kSda), 1);  // an input does not drive the line
  b.PinDrive(5000, kSda, kDriveLow);
  EXPECT_EQ(b.PinLevel(6000, kSda), 1);
  b.PinSetup(7000, kSda, kSetupNormal, 0);
  EXPECT_EQ(b.PinLevel(8000, kSda), 0);  // the latched low comes back with the output
  b.PinSetup(9000, kSda, kSetupHost101, 0);
  b.PinDrive(9500, kSda, kDriveHost5);
  b.PinSetup(10000, kSda, 3, 1);
  b.PinDrive(11000, kSda, 9);
  EXPECT_EQ(b.PinLevel(12000, 42), 1);  // an unwired pin floats high on its pull-up

  std::vector<std::string> notes;
  for (const BoardNote& n : b.Notes()) notes.push_back(n.text);
  const std::vector<std::string> expected = {
      "pin -56 driven before it was set up",
      "pin -56 read before it was set up",
      "pin -56 pulled low while set up as an input: the line stays released",
      "pin -56: set-up code 3 is not one the host knows",
      "pin -56: set-up option 1 (always 0 for this host)",
      "pin -56: drive code 9 is not one the host knows",
      "pin 42 read before it was set up",
  };
  EXPECT_EQ(notes, expected);
}

TEST(Vcd, IdleHighStartThenEdgesInNanoseconds) {
  Board b;
  Master m(b);
  m.WriteReg(0x80, 0x01);
  std::string vcd;
  VcdWriter writer([&vcd](std::string_view text) { vcd += text; }, b.InitialScl(), b.InitialSda());
  for (const BusEdge& e : b.Edges()) writer.OnEdge(e);
  writer.Finish(m.t + 5 * kUs);
  vcd = writer.Header() + vcd;  // the definitions go before the changes
  EXPECT_NE(vcd.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(vcd.find("$var wire 1 ! SCL $end"), std::string::npos);
  EXPECT_NE(vcd.find("$var wire 1 \" SDA $end"), std::string::npos);
  EXPECT_NE(vcd.find("#0\n$dumpvars\n1!\n1\"\n$end\n"), std::string::npos);
  // The START: SDA falls at 10 us, SCL 2 us later.
  EXPECT_NE(vcd.find("\n#10000\n0\"\n#12000\n0!\n"), std::string::npos) << vcd.substr(0, 400);
  // The STOP is the last edge; a closing time stamp follows it.
  const std::string stopNs = std::to_string((m.t - m.tm.buf) / 1000);
  const std::string endNs = std::to_string((m.t + 5 * kUs) / 1000);
  EXPECT_EQ(vcd.substr(vcd.size() - stopNs.size() - endNs.size() - 7), "#" + stopNs + "\n1\"\n#" + endNs + "\n");
}

}  // namespace
}  // namespace cfsim

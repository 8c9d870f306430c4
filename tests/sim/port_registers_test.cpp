// The port registers of the PIC32MX470F512H (64 pins): tables of accesses, each followed by the
// values read back and the pin levels they must leave; and the I2C bus put on two port pins.
#include "devices/port_registers.h"

#include <gtest/gtest.h>

#include "devices/board.h"

#include <ostream>
#include <vector>

namespace cfsim {
namespace {

// Offsets from port A's block, as the data sheet gives them.
constexpr std::uint32_t B = 0x100, C = 0x200, D = 0x300, E = 0x400, F = 0x500, G = 0x600;
// Each register owns 16 bytes of its port's block and each port 0x100, so an address is built as
// port + register + form. B + LAT + SET is 0x100 + 0x30 + 0x8 = 0x138.
constexpr std::uint32_t ANSEL = 0x00, TRIS = 0x10, PORT = 0x20, LAT = 0x30, ODC = 0x40, CNPU = 0x50, CNPD = 0x60,
                        CNCON = 0x70, CNEN = 0x80, CNSTAT = 0x90;
// A plain register sits at form 0 and its three companions in the next words. Adding 1 to 3 more
// selects a byte lane within the word: B + LAT + SET + 1 is 0x139, bits 8 to 15 of LATBSET.
constexpr std::uint32_t CLR = 0x4, SET = 0x8, INV = 0xC;

// One store. The value is right-aligned whatever the lane: a 1-byte store of 0x01 at lane 1 acts
// on bit 8 of the register.
struct Access {
  std::uint32_t offset;
  unsigned size;
  std::uint32_t value;
};
// One load after all the stores, right-aligned too: with LATB at 0x0100, the byte at LATB + 1 must
// read 0x01.
struct ReadBack {
  std::uint32_t offset;
  unsigned size;
  std::uint32_t expected;
};
// A pin by name with a level, used both as a starting condition (resting) and as an expected
// result (levels).
struct LevelBack {
  const char* pin;
  bool level;
};

// The fields stand in the order the test applies them. An empty list skips its step, so a row can
// check registers alone or levels alone.
struct PortCase {
  const char* name;
  std::vector<LevelBack> resting;  // --pin-level before the accesses
  std::vector<Access> writes;
  std::vector<ReadBack> reads;
  std::vector<LevelBack> levels;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in PortCase's
// namespace; without it a failure would print the struct as raw bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortRegisterTable : public ::testing::TestWithParam<PortCase> {};

// Each row gets fresh PortRegisters, so it starts from reset values and no row depends on another.
// Reads and levels are checked only after the last write, so a row tests the final state and not
// the steps between.
TEST_P(PortRegisterTable, LeavesTheValuesAndLevelsOfTheDataSheet) {
  const PortCase& c = GetParam();
  PortRegisters ports;
  for (const LevelBack& r : c.resting) ports.SetRestingLevel(*ParsePortPin(r.pin), r.level);
  std::uint64_t t = 0;
  // Every store in a row must be accepted, even one that touches only absent bits: those are
  // ignored, not refused. Time moves on by 1000 for each store, so it never runs backwards.
  for (const Access& a : c.writes) EXPECT_TRUE(ports.WriteRegister(t += 1000, a.offset, a.size, a.value)) << std::hex << a.offset;
  for (const ReadBack& r : c.reads) {
    std::optional<std::uint32_t> v = ports.ReadRegister(r.offset, r.size);
    // This has to be an ASSERT, since the next line dereferences the value.
    ASSERT_TRUE(v.has_value()) << std::hex << r.offset;
    EXPECT_EQ(*v, r.expected) << PortRegisters::RegisterName(r.offset) << " (offset 0x" << std::hex << r.offset
                              << ", " << std::dec << r.size << " bytes)";
  }
  for (const LevelBack& l : c.levels) {
    std::optional<PortPin> pin = ParsePortPin(l.pin);
    ASSERT_TRUE(pin.has_value()) << l.pin;
    EXPECT_EQ(ports.Level(*pin), l.level) << l.pin;
  }
}

// PORT reads 0 on an analog pin and ANSELB resets to 0xFFFF, so a row that expects a 1 from PORTB
// clears the ANSEL bit first; levels do not depend on ANSEL. In the byte lane row, 0x01 at
// TRISBCLR + 1 clears bit 8, taking TRISB from 0xFFFF to 0xFEFF, whose upper byte reads 0xFE. In
// the change notice row, LATB goes from 0x1 to 0x2, so both pins change, but CNENB holds only bit
// 1 and CNSTATB reads 0x2. Row names become test names: letters and digits only, each unique.
INSTANTIATE_TEST_SUITE_P(
    DataSheet, PortRegisterTable,
    ::testing::Values(
        PortCase{"ResetValues", {}, {},
                 {{B + TRIS, 4, 0xFFFF}, {B + ANSEL, 4, 0xFFFF}, {B + LAT, 4, 0}, {C + TRIS, 4, 0xF000},
                  {C + ANSEL, 4, 0}, {D + TRIS, 4, 0x0FFF}, {D + ANSEL, 4, 0x000E}, {E + TRIS, 4, 0x00FF},
                  {E + ANSEL, 4, 0x00F4}, {F + TRIS, 4, 0x007B}, {G + TRIS, 4, 0x03CC}, {G + ANSEL, 4, 0x03C0},
                  {B + ODC, 4, 0}, {B + CNPU, 4, 0}, {B + CNCON, 4, 0}, {0x000 + TRIS, 4, 0}},
                 {{"RB5", false}, {"RG9", false}}},
        PortCase{"SetClearInvertOfAnOutput", {}, {{B + TRIS + CLR, 4, 1u << 5}, {B + LAT + SET, 4, 1u << 5}},
                 {{B + TRIS, 4, 0xFFDF}, {B + LAT, 4, 0x20}}, {{"RB5", true}, {"RB4", false}}},
        PortCase{"ClearAfterSet", {}, {{B + TRIS + CLR, 4, 0x20}, {B + LAT + SET, 4, 0x20}, {B + LAT + CLR, 4, 0x20}},
                 {{B + LAT, 4, 0}}, {{"RB5", false}}},
        PortCase{"InvertTwiceAndOnce", {},
                 {{B + TRIS + CLR, 4, 0x30}, {B + LAT + INV, 4, 0x30}, {B + LAT + INV, 4, 0x10}},
                 {{B + LAT, 4, 0x20}}, {{"RB5", true}, {"RB4", false}}},
        PortCase{"ByteWriteReachesItsLane", {}, {{B + TRIS + CLR + 1, 1, 0x01}, {B + LAT + SET + 1, 1, 0x01}},
                 {{B + LAT, 4, 0x0100}, {B + LAT + 1, 1, 0x01}, {B + LAT, 1, 0}, {B + TRIS + 1, 1, 0xFE}},
                 {{"RB8", true}}},
        PortCase{"HalfWordWriteAndRead", {}, {{B + LAT, 2, 0xA5A5}, {B + LAT + 2, 2, 0xFFFF}},
                 {{B + LAT, 4, 0xA5A5}, {B + LAT, 2, 0xA5A5}, {B + LAT + 2, 2, 0}}, {}},
        PortCase{"PlainByteWriteKeepsTheOtherLane", {}, {{B + LAT, 4, 0x1234}, {B + LAT + 1, 1, 0xAB}},
                 {{B + LAT, 4, 0xAB34}}, {}},
        PortCase{"AbsentBitsReadZeroAndIgnoreWrites", {},
                 {{C + TRIS + CLR, 4, 0xFFFFFFFF}, {C + LAT, 4, 0xFFFFFFFF}, {F + LAT, 4, 0xFFFF},
                  {G + ODC + SET, 4, 0xFFFF}, {D + ANSEL + SET, 4, 0xFFFF}, {0x000 + LAT, 4, 0xFFFF}},
                 {{C + TRIS, 4, 0}, {C + LAT, 4, 0xF000}, {F + LAT, 4, 0x007B}, {G + ODC, 4, 0x03CC},
                  {D + ANSEL, 4, 0x000E}, {0x000 + LAT, 4, 0}},
                 {{"RC12", true}, {"RF6", false}}},
        PortCase{"WriteToPortGoesToLat", {}, {{B + TRIS + CLR, 4, 0x4}, {B + PORT + SET, 4, 0x4}, {B + ANSEL + CLR, 4, 0x4}},
                 {{B + LAT, 4, 0x4}, {B + PORT, 4, 0x4}}, {{"RB2", true}}},
        PortCase{"PortReadsZeroOnAnAnalogPin", {{"RB4", true}, {"RB6", true}}, {{B + ANSEL + CLR, 4, 0x40}},
                 {{B + PORT, 4, 0x40}}, {{"RB4", true}, {"RB6", true}}},
        PortCase{"SetClearInvertRegistersReadZero", {}, {{B + LAT, 4, 0xFF}},
                 {{B + LAT + CLR, 4, 0}, {B + LAT + SET, 4, 0}, {B + LAT + INV, 4, 0}}, {}},
        PortCase{"OpenDrainOnlyPullsLow", {{"RB3", true}},
                 {{B + ODC + SET, 4, 0x18}, {B + LAT + SET, 4, 0x08}, {B + TRIS + CLR, 4, 0x18}},
                 {{B + ODC, 4, 0x18}}, {{"RB3", true}, {"RB4", false}}},
        PortCase{"OpenDrainReleasedFloatsLowWithoutPullUp", {},
                 {{B + ODC + SET, 4, 0x08}, {B + LAT + SET, 4, 0x08}, {B + TRIS + CLR, 4, 0x08}}, {},
                 {{"RB3", false}}},
        PortCase{"OpenDrainReleasedWithPullUp", {},
                 {{B + ODC + SET, 4, 0x08}, {B + LAT + SET, 4, 0x08}, {B + TRIS + CLR, 4, 0x08}, {B + CNPU + SET, 4, 0x08}},
                 {}, {{"RB3", true}}},
        PortCase{"PullUpAndPullDownBeatTheRestingLevel", {{"RB3", true}, {"RD0", false}},
                 {{B + CNPD + SET, 4, 0x08}, {D + CNPU + SET, 4, 0x01}}, {{B + CNPD, 4, 0x08}, {D + PORT, 4, 0x01}},
                 {{"RB3", false}, {"RD0", true}}},
        // With both set the pull-up holds the pin high, as the data sheet has it.
        PortCase{"PullUpBeatsPullDownWhenBothAreSet", {{"RB3", false}, {"RB4", true}},
                 {{B + ANSEL + CLR, 4, 0x18}, {B + CNPD + SET, 4, 0x18}, {B + CNPU + SET, 4, 0x18}}, {{B + PORT, 4, 0x18}},
                 {{"RB3", true}, {"RB4", true}}},
        PortCase{"InputReadsItsRestingLevel", {{"RE1", true}}, {}, {{E + PORT, 4, 0x02}}, {{"RE1", true}}},
        PortCase{"OutputOverridesPullAndRestingLevel", {{"RF0", true}},
                 {{F + CNPU + SET, 4, 0x1}, {F + TRIS + CLR, 4, 0x1}}, {{F + PORT, 4, 0}}, {{"RF0", false}}},
        PortCase{"ChangeNoticeOnlyWhenOnAndEnabled", {},
                 {{B + TRIS + CLR, 4, 0x3}, {B + LAT + SET, 4, 0x1}, {B + CNCON + SET, 4, 0xFFFF},
                  {B + CNEN + SET, 4, 0x2}, {B + LAT + INV, 4, 0x3}},
                 {{B + CNCON, 4, 0xA000}, {B + CNSTAT, 4, 0x2}}, {{"RB0", false}, {"RB1", true}}}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(PortRegisters, NoRegisterWhereTheChipHasNone) {
  PortRegisters ports;
  // The first word after CNSTATB and its forms (0x190 + 0x10), the last word of port B's block,
  // the block after port G, and an offset far beyond.
  for (std::uint32_t offset : {0x1A0u, 0x1FCu, 0x700u, 0x1000u}) {
    EXPECT_FALSE(ports.ReadRegister(offset, 4).has_value()) << std::hex << offset;
    EXPECT_FALSE(ports.WriteRegister(0, offset, 4, 1)) << std::hex << offset;
  }
  EXPECT_FALSE(ports.ReadRegister(B + LAT + 1, 2).has_value());  // not a multiple of its size
  EXPECT_FALSE(ports.ReadRegister(B + LAT + 2, 4).has_value());
  EXPECT_FALSE(ports.WriteRegister(0, B + LAT + 1, 4, 1));
}

TEST(PortRegisters, NamesRegistersAsTheDataSheet) {
  EXPECT_EQ(PortRegisters::RegisterName(B + LAT + CLR), "LATBCLR");
  // The offset is 0x600 + 0x90 + 0xC + 2 = 0x69E: the byte within the word does not change the
  // name.
  EXPECT_EQ(PortRegisters::RegisterName(G + CNSTAT + INV + 2), "CNSTATGINV");
  EXPECT_EQ(PortRegisters::RegisterName(C + PORT), "PORTC");
  EXPECT_EQ(PortRegisters::RegisterName(0x1A0), "");
}

// Ports count from A as 0, in step with the 0x100 blocks, so B is 1 and G is 6.
TEST(PortRegisters, ParsesOnlyPinsOfThePackage) {
  EXPECT_EQ(ParsePortPin("RB5"), (PortPin{1, 5}));
  EXPECT_EQ(ParsePortPin("RG9"), (PortPin{6, 9}));
  EXPECT_EQ(ParsePortPin("RC15"), (PortPin{2, 15}));
  // RC0, RF2 and RG0 have a valid form but fall on bits the package lacks: port F, for one, has
  // the bits 0x007B, without bit 2. The others break the form itself, by a leading zero, lower
  // case, a missing part or a trailing character.
  for (const char* bad : {"RA0", "RC0", "RF2", "RG0", "RB16", "RB05", "rb5", "RB", "B5", "RB5x", "RH1"}) {
    EXPECT_FALSE(ParsePortPin(bad).has_value()) << bad;
  }
  EXPECT_EQ(PortPinName(PortPin{4, 7}), "RE7");
}

TEST(PortRegisters, AnOutsideLowBeatsAPushPullHigh) {
  PortRegisters ports;
  const PortPin rb9{1, 9};
  ports.WriteRegister(0, B + TRIS + CLR, 4, 1u << 9);
  ports.WriteRegister(0, B + LAT + SET, 4, 1u << 9);
  EXPECT_TRUE(ports.Level(rb9));
  // The outside driver wins without any register changing, so letting go below brings the LAT
  // level back with no new store.
  ports.SetOutside(10, rb9, OutsideDrive::Low);
  EXPECT_FALSE(ports.Level(rb9));
  ports.SetOutside(20, rb9, OutsideDrive::None);
  EXPECT_TRUE(ports.Level(rb9));
}

TEST(PortRegisters, AnI2cLineReadsItsPullUpUntilADevicePullsItLow) {
  PortRegisters ports;
  const PortPin rb8{1, 8};
  // This pull-up is outside the chip and separate from CNPUB, which stays 0 throughout.
  ports.SetOutsidePullUp(rb8, true);
  // Without this PORTB would read 0 at bit 8 whatever the line does. The other pins of port B stay
  // analog, which is why the whole word can be compared with one bit.
  ports.WriteRegister(0, B + ANSEL + CLR, 4, 1u << 8);
  EXPECT_EQ(ports.ReadRegister(B + PORT, 4), 1u << 8);
  ports.SetOutside(5, rb8, OutsideDrive::Low);
  EXPECT_EQ(ports.ReadRegister(B + PORT, 4), 0u);
  ports.SetOutside(6, rb8, OutsideDrive::None);
  ports.WriteRegister(7, B + TRIS + CLR, 4, 1u << 8);  // LAT 0: the chip pulls the line low itself
  EXPECT_FALSE(ports.Level(rb8));
}

TEST(PortRegisters, ReportsEachEdgeAndEachPinItBeginsToDrive) {
  PortRegisters ports;
  std::vector<PinEdge> edges;
  ports.SetEdgeSink([&](const PinEdge& e) { edges.push_back(e); });
  ports.WriteRegister(100, B + TRIS + CLR, 4, 0x20);  // RB5 driven, low as it was
  ports.WriteRegister(200, B + LAT + SET, 4, 0x20);
  ports.WriteRegister(300, B + LAT + SET, 4, 0x20);  // no change
  ports.WriteRegister(400, B + LAT + CLR, 4, 0x20);
  // The stores at 100, 200 and 400 report; the one at 300 leaves RB5 as it was and does not. The
  // first reports although the level stays low, because the pin begins to be driven.
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].timePs, 100u);
  EXPECT_FALSE(edges[0].level);
  EXPECT_EQ(edges[1].timePs, 200u);
  EXPECT_TRUE(edges[1].level);
  EXPECT_EQ(edges[2].timePs, 400u);
  EXPECT_FALSE(edges[2].level);
  // Touched takes the port's index and gives a mask of its pins: bit 5 for port B, nothing for
  // port C.
  EXPECT_EQ(ports.Touched(1), 0x20);
  EXPECT_EQ(ports.Touched(2), 0);
}

}  // namespace
}  // namespace cfsim

namespace cfsim {
namespace {

// The bus on port pins (--i2c-pins): a master that bit-bangs through TRIS (1 lets a line go, 0
// with LAT 0 pulls it low) and reads PORT, written here against the board alone.
struct PortMaster {
  Board& board;
  // The one clock of this master. Code that also writes to the board directly must take its times
  // from here, so that they never go back.
  std::uint64_t t = 0;
  // The board is addressed by physical address, where PortRegisters takes an offset, hence the
  // added base.
  static constexpr std::uint32_t kTrisSet = PortRegisters::kPhysicalBase + B + TRIS + SET;
  static constexpr std::uint32_t kTrisClr = PortRegisters::kPhysicalBase + B + TRIS + CLR;
  // These bits must match the pins given to WireBusToPorts, RB8 for SCL and RB9 for SDA.
  static constexpr std::uint32_t kScl = 1u << 8, kSda = 1u << 9;

  void Line(std::uint32_t bit, bool high) {
    // The SET and CLR forms change only the named bit, so moving one line never disturbs the
    // other.
    board.Write(t += 2'000'000, high ? kTrisSet : kTrisClr, 4, bit);
  }
  // The ANSEL bit of SDA must be clear before this is used: an analog pin reads 0, which WriteByte
  // would take for an acknowledge.
  bool Sda() { return (board.Read(t += 2'000'000, PortRegisters::kPhysicalBase + B + PORT, 4) & kSda) != 0; }
  // Expects SCL low on entry and leaves it low, so bytes can follow each other. Bits go out
  // highest first: 0x70 puts 0, 1, 1, 1, 0, 0, 0, 0 on SDA.
  bool WriteByte(std::uint8_t byte) {
    for (int i = 7; i >= 0; --i) {
      // SDA moves only while SCL is low; a change while SCL is high would be a START or a STOP.
      Line(kSda, (byte >> i) & 1);
      Line(kScl, true);
      Line(kScl, false);
    }
    // SDA must be let go for the ninth clock, or the master's own low would read as the device's
    // acknowledge.
    Line(kSda, true);
    Line(kScl, true);
    const bool ack = !Sda();
    Line(kScl, false);
    return ack;
  }
};

TEST(PortBus, TheTouchControllerAnswersABusBitBangedThroughThePorts) {
  Board board;
  board.WireBusToPorts(PortPin{1, 8}, PortPin{1, 9});
  EXPECT_TRUE(board.Scl());
  EXPECT_TRUE(board.Ports().Level(PortPin{1, 8}));  // the bus's pull-up
  PortMaster m{board};
  board.Write(m.t, PortRegisters::kPhysicalBase + B + ANSEL + CLR, 4, PortMaster::kScl | PortMaster::kSda);
  // SDA falls while SCL is still high, which is what makes this a START.
  m.Line(PortMaster::kSda, false);  // START
  m.Line(PortMaster::kScl, false);
  // 0x70 is the 7-bit address 0x38 shifted up by one, with the write bit 0.
  EXPECT_TRUE(m.WriteByte(0x70));   // the controller's address, acknowledged
  const auto& events = board.Monitor().Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind, BusEventKind::Start);
  EXPECT_EQ(events[1].kind, BusEventKind::Byte);
  EXPECT_EQ(events[1].value, 0x70);
  EXPECT_TRUE(events[1].ack);
  EXPECT_TRUE(board.Notes().empty());
}

TEST(PortBus, APushPullHighOnABusLineIsFoundAndAgainstTheDevicesAckIsAShort) {
  Board board;
  board.WireBusToPorts(PortPin{1, 8}, PortPin{1, 9});
  board.Write(0, PortRegisters::kPhysicalBase + B + LAT + SET, 4, 1u << 9);  // an input yet: drives nothing
  // Taking the findings also empties the list, so each count below covers only what came since the
  // last take.
  std::vector<PinFinding> found = board.TakePinFindings();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, PinFinding::Kind::LatOnInput);
  EXPECT_EQ(found[0].text, "LATB bit 9 written while RB9 is an input (TRISB bit 9 is set), which it stayed: the write "
                           "drives nothing");
  // LATB bit 9 is already 1, so making the pin an output drives it high at once.
  board.Write(10, PortRegisters::kPhysicalBase + B + TRIS + CLR, 4, 1u << 9);
  found = board.TakePinFindings();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, PinFinding::Kind::Warning);
  EXPECT_EQ(found[0].text, "RB9 (SDA) driven high by a push-pull output (ODCB bit 9 is clear): an I2C line is only "
                           "pulled low (set its ODC bit, or make it an input to let it go)");
  board.Write(20, PortRegisters::kPhysicalBase + B + LAT + CLR, 4, 1u << 9);
  board.Write(30, PortRegisters::kPhysicalBase + B + LAT + SET, 4, 1u << 9);  // high again: said once per drive
  board.Write(40, PortRegisters::kPhysicalBase + B + ODC + SET, 4, 1u << 9);  // open drain
  // Only the second high, at 30, adds a finding: the low at 20 is proper on the bus, and open
  // drain at 40 turns the high into a release.
  EXPECT_EQ(board.TakePinFindings().size(), 1u);

  // The address byte goes out through TRIS; at its ACK the device pulls SDA low, and SDA driven
  // high push-pull then is two drivers against each other.
  Board acked;
  acked.WireBusToPorts(PortPin{1, 8}, PortPin{1, 9});
  PortMaster m{acked};
  acked.Write(m.t, PortRegisters::kPhysicalBase + B + ANSEL + CLR, 4, PortMaster::kScl | PortMaster::kSda);
  m.Line(PortMaster::kSda, false);  // START
  m.Line(PortMaster::kScl, false);
  // WriteByte is not used because its ninth clock would end the acknowledge. Stopping after the
  // eighth falling edge leaves the device holding SDA low.
  for (int i = 7; i >= 0; --i) {
    m.Line(PortMaster::kSda, (0x70 >> i) & 1);
    m.Line(PortMaster::kScl, true);
    m.Line(PortMaster::kScl, false);
  }
  // The level would prove nothing here: the last address bit is 0, so the chip holds SDA low as
  // well. Holders tells the two apart.
  EXPECT_TRUE(acked.Holders(BusLine::Sda).device);  // the ACK
  // Drops whatever was found so far, so that the count below belongs to the next two stores.
  acked.TakePinFindings();
  // RB9 is still an output from the last address bit, so this store drives it high at once and is
  // not reported as a LAT write on an input.
  acked.Write(m.t += 1000, PortRegisters::kPhysicalBase + B + LAT + SET, 4, PortMaster::kSda);
  acked.Write(m.t += 1000, PortRegisters::kPhysicalBase + B + TRIS + CLR, 4, PortMaster::kSda);
  found = acked.TakePinFindings();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, PinFinding::Kind::Warning);
  EXPECT_EQ(found[1].kind, PinFinding::Kind::Short);
  EXPECT_EQ(found[1].text, "short circuit on RB9 (SDA): the chip drives it high (a push-pull output) while a device on "
                           "the bus pulls it low");
}

}  // namespace
}  // namespace cfsim

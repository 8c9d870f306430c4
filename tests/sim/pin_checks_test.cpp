// Port pins used wrongly, as the code's loads and stores meet them: warnings at the instruction
// (a digital read of an analog pin, a LAT write to a pin that stays an input, an I2C line driven
// high push-pull) and a short circuit, which ends the call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/machine.h"
#include "mips_words.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

// Offsets from 0xBF880000 (t0): ANSELB 0x6100, TRISB 0x6110, PORTB 0x6120, LATB 0x6130, ODCB
// 0x6140; CLR +4, SET +8.
std::vector<std::string> WarningsOf(const CallResult& r) {
  std::vector<std::string> texts;
  for (const CallWarning& w : r.warnings) texts.push_back(w.text);
  return texts;
}

TEST(PinChecks, ADigitalReadOfAnAnalogPinIsWarnedWhereTheCodeLooksAtIt) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> body;
    std::vector<std::string> warnings;
  };
  const std::string read = "digital read of RB8, an analog pin (its ANSELB bit is set): it reads 0 (clear the bit, "
                           "ANSELBCLR, to read the level), at 0x9D030008 in pins: 8D026120 lw v0, 24864(t0)";
  const Case cases[] = {
      {"bit tested", {Lui(t0, 0xBF88), Li(t1, 0x100), Lw(v0, 0x6120, t0), Andi(v0, v0, 0x100)}, {read}},
      {"bit made digital", {Lui(t0, 0xBF88), Li(t1, 0x100), Sw(t1, 0x6104, t0), Lw(v0, 0x6120, t0), Andi(v0, v0, 0x100)}, {}},
      // Only the bits the code looks at count: RB8 is digital, the rest of the port analog.
      {"other bits analog", {Lui(t0, 0xBF88), Li(t1, 0x100), Sw(t1, 0x6104, t0), Lw(v0, 0x6120, t0), Andi(v0, v0, 0x100),
                             Beq(v0, zero, 2), kNop, Li(v1, 1)},
       {}},
      {"branched on", {Lui(t0, 0xBF88), Li(t1, 0x100), Lw(v0, 0x6120, t0), Andi(v0, v0, 0x300), Beq(v0, zero, 2), kNop,
                       Li(v0, 7), Move(v1, zero)},
       {"digital read of RB8, RB9, analog pins (its ANSELB bit is set): they read 0 (clear the bit, ANSELBCLR, to read "
        "the level), at 0x9D030008 in pins: 8D026120 lw v0, 24864(t0)"}},
  };
  for (const Case& c : cases) {
    auto m = MachineOfBody("pins", c.body);
    ASSERT_TRUE(m);
    const CallResult r = m->Call(m->EntryAddress(), {});
    ASSERT_TRUE(r.Returned()) << c.name << ": " << FaultOf(r);
    EXPECT_EQ(WarningsOf(r), c.warnings) << c.name;
    if (!r.warnings.empty()) {
      EXPECT_EQ(r.warnings[0].instruction, 0x9D030008u) << c.name;
    }
  }
}

TEST(PinChecks, ALatWriteToAPinThatStaysAnInputIsWarnedAtTheEndOfTheCall) {
  // LATBSET RB5: RB5 is an input and stays one.
  auto m = MachineOfBody("pins", {Lui(t0, 0xBF88), Li(t1, 0x20), Sw(t1, 0x6138, t0), Li(v0, 0)});
  ASSERT_TRUE(m);
  CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].text,
            "LATB bit 5 written while RB5 is an input (TRISB bit 5 is set), which it stayed: the write drives nothing, at "
            "0x9D030008 in pins: AD096138 sw t1, 24888(t0)");
  EXPECT_EQ(r.warnings[0].timePs, 50'000u);  // the store's time, not the call's end
  // Set before the pin is made an output, as a glitch-free start does it: nothing to say.
  auto ordered = MachineOfBody("pins", {Lui(t0, 0xBF88), Li(t1, 0x20), Sw(t1, 0x6138, t0), Sw(t1, 0x6114, t0)});
  ASSERT_TRUE(ordered);
  r = ordered->Call(ordered->EntryAddress(), {});
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0].text;
}

std::unique_ptr<Machine> OnPortBus(std::vector<std::uint32_t> body, DeviceMode mode = DeviceMode::Present) {
  MachineConfig config;
  config.device.mode = mode;
  auto m = MachineOfBody("bus", std::move(body), config);
  if (m) m->GetBoard().WireBusToPorts(*ParsePortPin("RB8"), *ParsePortPin("RB9"));
  return m;
}

TEST(PinChecks, AnI2cLineDrivenHighPushPullIsWarnedAndAgainstADevicePullingItLowIsAShort) {
  // ANSELBCLR RB8, LATBSET RB8, TRISBCLR RB8: SCL driven high push-pull.
  const std::vector<std::uint32_t> drive = {Lui(t0, 0xBF88), Li(t1, 0x100), Sw(t1, 0x6104, t0), Sw(t1, 0x6138, t0),
                                            Sw(t1, 0x6114, t0), Li(v0, 0)};
  auto m = OnPortBus(drive);
  ASSERT_TRUE(m);
  CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(WarningsOf(r), std::vector<std::string>{
                               "RB8 (SCL) driven high by a push-pull output (ODCB bit 8 is clear): an I2C line is only "
                               "pulled low (set its ODC bit, or make it an input to let it go), at 0x9D030010 in bus: "
                               "AD096114 sw t1, 24852(t0)"});
  // Open drain (ODCBSET first): the line is let go, not driven.
  std::vector<std::uint32_t> openDrain = drive;
  openDrain.insert(openDrain.begin() + 3, Sw(t1, 0x6148, t0));
  auto od = OnPortBus(openDrain);
  ASSERT_TRUE(od);
  r = od->Call(od->EntryAddress(), {});
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0].text;

  // The touch controller holds SCL low for good: driving it high shorts the two.
  auto held = OnPortBus(drive, DeviceMode::HoldingScl);
  ASSERT_TRUE(held);
  r = held->Call(held->EntryAddress(), {});
  ASSERT_FALSE(r.Returned());
  EXPECT_FALSE(r.ranOut);
  EXPECT_EQ(FaultOf(r), "short circuit on RB8 (SCL): the chip drives it high (a push-pull output) while a device on the "
                        "bus pulls it low, at 0x9D030010 in bus: AD096114 sw t1, 24852(t0)");
  EXPECT_EQ(r.instructions, 5u);  // ended at the store
}

}  // namespace
}  // namespace cfsim

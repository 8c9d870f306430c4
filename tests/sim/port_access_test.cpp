// The I/O ports as the CPU sees them: loads and stores through kseg1 and kseg0, of words, half
// words and bytes, at the time of their instruction; and every other peripheral register an
// error that says so.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "engine/machine.h"
#include "reports/vcd.h"
#include "mips_words.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

std::unique_ptr<Machine> MachineOf(std::vector<std::uint32_t> body, const MachineConfig& config = {}) {
  return MachineOfBody("ports", std::move(body), config);
}

struct AccessCase {
  const char* name;
  std::vector<std::uint32_t> code;  // t0 holds the segment's 0xBF88 or 0x9F88 from the first word
  std::uint32_t v0;
  std::vector<const char*> high;
  std::vector<const char*> low;
};
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class PortAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(PortAccess, LeavesTheRegistersAndPinsAsTheChipWould) {
  const AccessCase& c = GetParam();
  auto m = MachineOf(c.code);
  ASSERT_TRUE(m);
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  EXPECT_EQ(r.v0, c.v0);
  const PortRegisters& ports = m->GetBoard().Ports();
  for (const char* pin : c.high) EXPECT_TRUE(ports.Level(*ParsePortPin(pin))) << pin;
  for (const char* pin : c.low) EXPECT_FALSE(ports.Level(*ParsePortPin(pin))) << pin;
}

// Offsets from 0xBF880000: TRISB 0x6110, PORTB 0x6120, LATB 0x6130, ANSELB 0x6100, ODCB 0x6140,
// CNPUB 0x6150; CLR +4, SET +8, INV +0xC.
INSTANTIATE_TEST_SUITE_P(
    Cpu, PortAccess,
    ::testing::Values(
        AccessCase{"WordsThroughKseg1",
                   {Lui(t0, 0xBF88), Li(t1, 0x20), Sw(t1, 0x6114, t0), Sw(t1, 0x6138, t0), Sw(t1, 0x6104, t0),
                    Lw(v0, 0x6120, t0)},
                   0x20, {"RB5"}, {"RB4"}},
        AccessCase{"WordsThroughKseg0",
                   {Lui(t0, 0x9F88), Li(t1, 0x20), Sw(t1, 0x6114, t0), Sw(t1, 0x6138, t0), Sw(t1, 0x6104, t0),
                    Lw(v0, 0x6130, t0)},
                   0x20, {"RB5"}, {}},
        AccessCase{"BytesReachTheirLane",
                   {Lui(t0, 0xBF88), Li(t1, 0x03), Sb(t1, 0x6115, t0), Sb(t1, 0x6139, t0), Lbu(v0, 0x6131, t0)},
                   0x03, {"RB8", "RB9"}, {"RB0", "RB1"}},
        AccessCase{"HalfWordsReachTheirLane",
                   {Lui(t0, 0xBF88), Li(t1, 0x0101), Sh(t1, 0x6114, t0), Sh(t1, 0x6138, t0), Sw(t1, 0x613C, t0),
                    Lhu(v0, 0x6110, t0)},
                   0xFEFE, {}, {"RB0", "RB8"}},
        AccessCase{"AbsentBitsReadZero",
                   {Lui(t0, 0xBF88), Li(t1, -1), Sw(t1, 0x6234, t0), Lw(v0, 0x6210, t0)}, 0x0000F000, {}, {}},
        AccessCase{"OpenDrainLetsGoToThePullUp",
                   {Lui(t0, 0xBF88), Li(t1, 0x08), Sw(t1, 0x6148, t0), Sw(t1, 0x6158, t0), Sw(t1, 0x6138, t0),
                    Sw(t1, 0x6114, t0), Sw(t1, 0x6104, t0), Lw(v0, 0x6120, t0)},
                   0x08, {"RB3"}, {}},
        AccessCase{"OpenDrainPullsLow",
                   {Lui(t0, 0xBF88), Li(t1, 0x08), Sw(t1, 0x6148, t0), Sw(t1, 0x6158, t0), Sw(t1, 0x6114, t0),
                    Sw(t1, 0x6104, t0), Lw(v0, 0x6120, t0)},
                   0, {}, {"RB3"}}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

TEST(PortAccess, EachStoreChangesItsPinAtItsInstructionsTime) {
  // Three stores to RB5 in one stretch of code, one cycle (25 ns at 40 MHz) apart.
  auto m = MachineOf({Lui(t0, 0xBF88), Li(t1, 0x20), Sw(t1, 0x6114, t0), Sw(t1, 0x6138, t0), Sw(t1, 0x6134, t0),
                      Sw(t1, 0x6138, t0)});
  ASSERT_TRUE(m);
  std::vector<PinEdge> edges;
  m->GetBoard().Ports().SetEdgeSink([&](const PinEdge& e) { edges.push_back(e); });
  const CallResult r = m->Call(m->EntryAddress(), {});
  ASSERT_TRUE(r.Returned()) << FaultOf(r);
  ASSERT_EQ(edges.size(), 4u);  // driven low, then high, low, high
  const std::uint64_t cycle = 25'000;
  EXPECT_EQ(edges[0].timePs, 2 * cycle);
  EXPECT_EQ(edges[1].timePs, 3 * cycle);
  EXPECT_EQ(edges[2].timePs, 4 * cycle);
  EXPECT_EQ(edges[3].timePs, 5 * cycle);
  EXPECT_TRUE(edges[3].level);
}

TEST(PortAccess, AnyOtherPeripheralRegisterIsAnErrorThatSaysSo) {
  struct Case {
    std::uint32_t segment;
    std::int32_t offset;
    const char* address;
  };
  for (const Case& c : {Case{0xBF88, 0x1060, "0xBF881060"}, Case{0x9F80, 0x0000, "0x9F800000"},
                        Case{0xBF88, 0x61A0, "0xBF8861A0"}}) {
    auto m = MachineOf({Lui(t0, c.segment), Li(t1, 1), Sw(t1, c.offset, t0)});
    ASSERT_TRUE(m);
    const CallResult r = m->Call(m->EntryAddress(), {});
    EXPECT_FALSE(r.Returned());
    EXPECT_EQ(FaultOf(r).rfind(std::string("store to ") + c.address + ", a peripheral register cfsim does not model", 0), 0u)
        << FaultOf(r);
    EXPECT_NE(FaultOf(r).find("sw t1"), std::string::npos) << FaultOf(r);
  }
}

// The waveform: the pins a call drove, named as the data sheet names them, beside SCL and SDA,
// at their instructions' times; with no port pin touched it is the bus alone, as it always was.
TEST(PortAccess, TheWaveformNamesThePinsACallDroveBesideTheBus) {
  auto m = MachineOf({Lui(t0, 0xBF88), Li(t1, 0x20), Sw(t1, 0x6114, t0), Sw(t1, 0x6138, t0), Li(t1, 0x2),
                      Sw(t1, 0x6614, t0)});  // RB5 high, RG1 (no such pin) ignored
  ASSERT_TRUE(m);
  std::string body;
  VcdWriter vcd([&body](std::string_view text) { body += text; }, true, true);
  vcd.SetInitialPins(m->GetBoard().Ports());
  m->GetBoard().Ports().SetEdgeSink([&vcd](const PinEdge& e) { vcd.OnPinEdge(e); });
  ASSERT_TRUE(m->Call(m->EntryAddress(), {}).Returned());
  vcd.Finish(m->NowPs());
  const std::string header = vcd.Header();
  EXPECT_NE(header.find("$scope module ports $end\n$var wire 1 % RB5 $end\n$upscope $end\n"), std::string::npos) << header;
  EXPECT_NE(header.find("$dumpvars\n1!\n1\"\n0%\n$end\n"), std::string::npos) << header;
  EXPECT_EQ(header.find("RG"), std::string::npos) << header;
  EXPECT_EQ(body, "#75\n1%\n#" + std::to_string(m->NowPs() / 1000) + "\n");

  VcdWriter bus([](std::string_view) {}, true, false);
  EXPECT_EQ(bus.Header(),
            "$version cfsim $end\n$comment I2C bus lines SCL and SDA $end\n$timescale 1ns $end\n$scope module i2c $end\n"
            "$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n1!\n"
            "0\"\n$end\n");
}

}  // namespace
}  // namespace cfsim

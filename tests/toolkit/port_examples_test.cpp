// The examples that drive the chip's pins themselves, run by cfsim as a user runs them:
// examples/pulses with --pulses at two CPU clocks, and examples/softi2c reading the touch
// controller's chip identifier with the bus on port pins (--i2c-pins).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "run_command.h"

namespace {

using cfconv::testing::RunCommand;

struct CfsimRun {
  int exitCode;
  std::string report;
  nlohmann::json json;
};

// cfsim LISTING ARGS --json FILE, with the JSON it wrote.
CfsimRun Cfsim(const std::string& listing, const std::string& args) {
  const std::string json = ::testing::TempDir() + "port_examples_" + std::to_string(::getpid()) + ".json";
  const auto r = RunCommand(std::string(CFSIM_PATH) + " " + listing + " " + args + " --json " + json + " 2>&1");
  CfsimRun run{r.exitCode, r.output, nullptr};
  std::ifstream in(json);
  if (in) run.json = nlohmann::json::parse(in, nullptr, false);
  std::remove(json.c_str());
  return run;
}

struct Clock {
  std::uint32_t hz;
  std::uint64_t tolerancePs;  // the timer's tick and the loop's own instructions: a few cycles
};

class PulsesExample : public ::testing::TestWithParam<Clock> {};

// 20 pulses of 2 us high and 3 us low on RB5: as many phases as asked, each within a few cycles
// of its length, every edge in the JSON, and the train as long as asked.
TEST_P(PulsesExample, MakesTheTrainAskedForOnRb5) {
  const Clock c = GetParam();
  const CfsimRun run = Cfsim(PULSES_LISTING, "--clock " + std::to_string(c.hz) + " --pulses RB5 --call main 20 2000 3000");
  ASSERT_EQ(run.exitCode, 0) << run.report;
  ASSERT_TRUE(run.json.is_object()) << run.report;
  const nlohmann::json& call = run.json["calls"][0];
  EXPECT_EQ(call["result"], 20);
  const nlohmann::json& rb5 = call["pulses"][0];
  EXPECT_EQ(rb5["pin"], "RB5");
  EXPECT_EQ(rb5["initial_level"], 0);
  EXPECT_EQ(rb5["edges_ps"].size(), 40u);
  EXPECT_EQ(rb5["high"]["count"], 20);
  EXPECT_EQ(rb5["low"]["count"], 19);
  auto near = [&](const nlohmann::json& ps, std::uint64_t want) {
    const auto got = ps.get<std::uint64_t>();
    return got + c.tolerancePs >= want && got <= want + c.tolerancePs;
  };
  EXPECT_TRUE(near(rb5["high"]["shortest_ps"], 2'000'000)) << rb5.dump();
  EXPECT_TRUE(near(rb5["high"]["longest_ps"], 2'000'000)) << rb5.dump();
  EXPECT_TRUE(near(rb5["low"]["shortest_ps"], 3'000'000)) << rb5.dump();
  EXPECT_TRUE(near(rb5["low"]["longest_ps"], 3'000'000)) << rb5.dump();
  // Each phase ends on a deadline counted from the last, so the train does not drift.
  const auto first = rb5["edges_ps"][0].get<std::uint64_t>();
  const auto last = rb5["edges_ps"][39].get<std::uint64_t>();
  EXPECT_TRUE(near(nlohmann::json(last - first), 19 * 5'000'000 + 2'000'000)) << first << " " << last;
  EXPECT_NE(run.report.find("    RB5  40 edges, high 20, "), std::string::npos) << run.report;
}

// At 40 MHz a cycle is 25 ns and a timer tick 50 ns; at 120 MHz, 8.3 and 16.7 ns.
INSTANTIATE_TEST_SUITE_P(TwoClocks, PulsesExample,
                         ::testing::Values(Clock{40'000'000, 200'000}, Clock{120'000'000, 70'000}),
                         [](const ::testing::TestParamInfo<Clock>& info) { return std::to_string(info.param.hz / 1'000'000) + "MHz"; });

TEST(SoftI2cExample, ReadsTheChipIdentifierThroughThePortRegisters) {
  const CfsimRun run = Cfsim(SOFTI2C_LISTING, "--i2c-pins RB8,RB9 --call main 0x38 0xA3");
  ASSERT_EQ(run.exitCode, 0) << run.report;
  const nlohmann::json& call = run.json["calls"][0];
  EXPECT_EQ(call["result"], 6);  // the model's chip identifier
  EXPECT_NE(run.report.find("START 70+ A3+ RESTART 71+ 06- STOP"), std::string::npos) << run.report;
  for (const nlohmann::json& t : call["timing"]) EXPECT_NE(t["verdict"], "FAILS fast mode") << t.dump();
  EXPECT_TRUE(call["bus_problems"].empty()) << call["bus_problems"].dump();
}

TEST(SoftI2cExample, SeesNoAcknowledgeWithNoDeviceOnThePins) {
  const CfsimRun run = Cfsim(SOFTI2C_LISTING, "--i2c-pins RB8,RB9 --device absent --call main 0x38 0xA3");
  ASSERT_EQ(run.exitCode, 0) << run.report;
  EXPECT_EQ(run.json["calls"][0]["result"], -1);
  EXPECT_NE(run.report.find("START 70- STOP"), std::string::npos) << run.report;
}

TEST(SoftI2cExample, TalksToARegisterDeviceOnThePortPins) {
  const CfsimRun run = Cfsim(SOFTI2C_LISTING, "--i2c-pins RB8,RB9 --i2c-device 0x50 --call main 0x50 0x10");
  ASSERT_EQ(run.exitCode, 0) << run.report;
  EXPECT_EQ(run.json["calls"][0]["result"], 0);
  EXPECT_NE(run.report.find("START A0+ 10+ RESTART A1+ 00- STOP"), std::string::npos) << run.report;
}

// The clock-stretch wait polls PORTB and the core timer: skipped, it gives the report, the JSON
// and the waveform of running every turn, with a device that stretches and one that holds SCL.
TEST(SoftI2cExample, SkippedWaitsOnThePortGiveWhatEveryTurnGives) {
  for (const char* device : {"stretch:40", "hold"}) {
    const std::string args = std::string("--i2c-pins RB8,RB9 --device ") + device + " --call main 0x38 0xA3";
    const CfsimRun skipped = Cfsim(SOFTI2C_LISTING, args);
    const CfsimRun everyTurn = Cfsim(SOFTI2C_LISTING, "--no-skip " + args);
    ASSERT_EQ(skipped.exitCode, 0) << skipped.report;
    EXPECT_EQ(skipped.report, everyTurn.report) << device;
    EXPECT_EQ(skipped.json["calls"], everyTurn.json["calls"]) << device;
  }
}

}  // namespace

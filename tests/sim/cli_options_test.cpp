// cfsim's command line: numbers, calls and their arguments, the usage errors.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <limits>

namespace cfsim {
namespace {

// Feeds number texts and whole argument lists to cfsim's parser and checks the settings that come
// out or the usage error that is reported. Parse takes the list without a program name and returns
// either an action with its filled-in CommandLine or an error. Integers reduces a call's arguments
// to their integer fields so that they can be compared as one list; it does not look at their
// types. The error table matches parts of messages, while the tests of accepted input compare the
// parsed fields.
std::vector<std::int64_t> Integers(const std::vector<BasicValue>& values) {
  std::vector<std::int64_t> out;
  for (const BasicValue& v : values) out.push_back(v.integer);
  return out;
}

TEST(CfsimNumbers, WholeNumbersInTheSigned64BitRange) {
  struct Case {
    const char* text;
    // Empty means that the text is refused.
    std::optional<std::int64_t> value;
  };
  // The limits are tried on both sides: -9223372036854775808 is accepted although its magnitude is
  // one more than the largest positive value. A hexadecimal text is held to the same range, so
  // 0xFFFFFFFFFFFFFFFF is refused and does not wrap to -1. A minus sign may stand before 0x but
  // not after it, and the whole text must be used up, spaces included.
  const Case cases[] = {
      {"0", 0},
      {"25", 25},
      {"-5", -5},
      {"0xA3", 0xA3},
      {"0Xff", 0xFF},
      {"-0x10", -16},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", std::nullopt},
      {"--5", std::nullopt},
      {"+5", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"0x-5", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e3", std::nullopt},
  };
  // The quotes in the failure text make an empty text or a leading or trailing space visible.
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << "'" << c.text << "'";
}

SimResult<ParsedCommandLine> Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CfsimCommandLine, CallsCollectTheirArgumentsInOrder) {
  // A call takes the values after its name until the next option, and -4 counts as a value despite
  // its dash. The options between the calls belong to the run as a whole, and the calls keep the
  // order in which they were given.
  SimResult<ParsedCommandLine> parsed = Parse({"x.bas", "--call", "main", "3", "-4", "--clock", "80000000", "--call-plain", "Delay",
                               "0x19", "--call-basic", "f", "--block", "b", "--i2c-device", "0x50:regs.txt",
                               "--i2c-device", "0x51", "--json", "out.json"});
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->action, CommandAction::Run);
  const CommandLine& l = parsed->line;
  EXPECT_EQ(l.listingPath, "x.bas");
  ASSERT_EQ(l.calls.size(), 3u);
  EXPECT_EQ(l.calls[0].name, "main");
  EXPECT_EQ(l.calls[0].style, CallStyle::ByPlace);
  EXPECT_EQ(Integers(l.calls[0].args), (std::vector<std::int64_t>{3, -4}));
  EXPECT_EQ(l.calls[1].style, CallStyle::Plain);
  // 0x19 is 1 * 16 + 9 = 25.
  EXPECT_EQ(Integers(l.calls[1].args), (std::vector<std::int64_t>{25}));
  EXPECT_EQ(l.calls[2].style, CallStyle::Basic);
  // A call may have no arguments: here --block follows the name at once.
  EXPECT_TRUE(l.calls[2].args.empty());
  EXPECT_EQ(l.config.cpuHz, 80'000'000u);
  EXPECT_EQ(l.blockName, "b");
  ASSERT_EQ(l.devices.size(), 2u);
  EXPECT_EQ(l.devices[0].address, 0x50);
  EXPECT_EQ(l.devices[0].file, "regs.txt");
  EXPECT_EQ(l.devices[1].file, "");
  EXPECT_EQ(l.jsonPath, "out.json");
}

// The GNU convention cfconv-cli follows too: --name=VALUE, unambiguous abbreviations, "--".
TEST(CfsimCommandLine, LongOptionsTakeValuesAfterAnEqualsSignAndMayBeAbbreviated) {
  // --cl is enough for --clock because the other options that begin with --c go on with "a". Both
  // -3 and -inf are taken as arguments of f, while x.bas after the bare "--" is the listing and
  // not a third argument.
  SimResult<ParsedCommandLine> parsed =
      Parse({"--load=0x9D040000", "--cl", "80000000", "--call=f", "-3", "-inf", "--no-sk", "--", "x.bas"});
  ASSERT_TRUE(parsed) << parsed.error().message;
  const CommandLine& l = parsed->line;
  EXPECT_EQ(l.config.loadAddress, 0x9D040000u);
  EXPECT_EQ(l.config.cpuHz, 80'000'000u);
  // --no-sk stands for --no-skip, which turns skipWaits off.
  EXPECT_FALSE(l.config.skipWaits);
  ASSERT_EQ(l.calls.size(), 1u);
  EXPECT_EQ(l.calls[0].name, "f");
  ASSERT_EQ(l.calls[0].args.size(), 2u);
  EXPECT_EQ(l.calls[0].args[0].integer, -3);
  EXPECT_EQ(l.listingPath, "x.bas");
  // Parsing again starts afresh.
  SimResult<ParsedCommandLine> again = Parse({"y.bas", "-V"});
  ASSERT_TRUE(again) << again.error().message;
  // No call is named here. A run would be refused for that, but asking for the version is not.
  EXPECT_EQ(again->action, CommandAction::Version);
}

TEST(CfsimCommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    // A part of the expected message. Where it is only an option's name, the case shows which
    // option is refused but leaves the wording free.
    const char* says;
  };
  // Many values lie just past a limit: eleven arguments where ten are allowed, 0x100000000 (2^32)
  // for the clock, 4096 for a coordinate where twelve bits reach 4095, 0x100 for a register where
  // a byte reaches 0xFF, and 0x80 for a 7-bit address. The devices at 0x50 and 80 clash because 80
  // is 0x50 in decimal. The RAM range 0xA001FFF0:32 would run to 0xA0020010, across 0xA0020000.
  const Case cases[] = {
      {{}, "no listing given"},
      {{"x.bas"}, "no call given"},
      {{"x.bas", "--call", "FT6206_Read_Reg", "abc"}, "argument 'abc' of FT6206_Read_Reg is not a number"},
      {{"x.bas", "--call", "f", "--5"}, "argument '--5' of f is not a number"},
      {{"x.bas", "--call", "f", "18446744073709551615"}, "argument '18446744073709551615' of f is not a number"},
      {{"x.bas", "--call", "f", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "f: a call takes at most 10 arguments"},
      {{"x.bas", "--call"}, "--call needs NAME"},
      {{"x.bas", "--call", "f", "--wobble"}, "unrecognized option '--wobble'"},
      {{"x.bas", "--c", "f"}, "option '--c' is ambiguous; possibilities: '--call' '--call-basic' '--call-plain' '--clock'"},
      {{"x.bas", "--call", "f", "--no-skip=1"}, "option '--no-skip' takes no value"},
      {{"x.bas", "--call", "f", "--load"}, "--load needs ADDRESS"},
      {{"x.bas", "y.bas", "--call", "f"}, "unexpected argument y.bas"},
      {{"x.bas", "--call", "f", "--device", "wobbly"}, "unknown device mode wobbly"},
      {{"x.bas", "--call", "f", "--device", "stretch:-1"}, "stretch:MICROSECONDS"},
      {{"x.bas", "--call", "f", "--clock", "0"}, "--clock"},
      {{"x.bas", "--call", "f", "--clock", "0x100000000"}, "--clock"},
      {{"x.bas", "--call", "f", "--time-limit", "0"}, "--time-limit"},
      {{"x.bas", "--call", "f", "--time-limit", "1e400"}, "--time-limit"},
      {{"x.bas", "--call", "f", "--touch", "4096,0"}, "--touch"},
      {{"x.bas", "--call", "f", "--reg", "0x100=1"}, "--reg"},
      {{"x.bas", "--call", "f", "--pins", "3"}, "--pins"},
      {{"x.bas", "--call", "f", "--i2c-device", "0x80"}, "7-bit address"},
      {{"x.bas", "--call", "f", "--i2c-device", "0x50:"}, "no file after the colon"},
      {{"x.bas", "--call", "f", "--i2c-device", "0x50", "--i2c-device", "80"}, "two --i2c-device at address"},
      {{"x.bas", "--call", "f", "--i2c-device", "0x38"}, "the touch controller's address"},
      {{"x.bas", "--call", "f", "--max-instructions", "18446744073709551616"},
       "--max-instructions 18446744073709551616 is more than the largest count it takes, 18446744073709551615"},
      {{"x.bas", "--call", "f", "--max-instructions", "0"}, "--max-instructions needs a count above 0"},
      {{"x.bas", "--call", "f", "--max-instructions", "-5"}, "--max-instructions needs a count, not '-5'"},
      {{"x.bas", "--call", "f", "--max-records", "1000000000000"}, "of records, more than the "},
      {{"x.bas", "--call", "f", "--max-records", "0"}, "--max-records needs a count above 0"},
      {{"x.bas", "--call", "f", "--pin-level", "RB3"}, "--pin-level needs PIN=0 or PIN=1"},
      {{"x.bas", "--call", "f", "--pin-level", "RC0=1"}, "'RC0' is no port pin of the chip"},
      {{"x.bas", "--call", "f", "--pin-level", "RB3=1", "--pin-level", "RB3=0"}, "RB3 twice"},
      {{"x.bas", "--call", "f", "--pulses", "RB5,RB16"}, "'RB16' is no port pin"},
      {{"x.bas", "--call", "f", "--pulses", "RB5,RB5"}, "RB5 twice"},
      {{"x.bas", "--call", "f", "--i2c-pins", "RB8"}, "--i2c-pins needs SCL,SDA"},
      {{"x.bas", "--call", "f", "--i2c-pins", "RB8,RB9", "--pins", "3,4"}, "give one"},
      {{"x.bas", "--call", "f", "--allow-ram", "0xA0000100"}, "--allow-ram needs START:LENGTH"},
      {{"x.bas", "--call", "f", "--allow-ram", "0xA001FFF0:32"}, "--allow-ram needs START:LENGTH"},
      {{"x.bas", "--call", "f", "--allow-ram", "0x00000100:16"}, "--allow-ram needs START:LENGTH"},
      {{"x.bas", "--call", "f", "--allow-ram", "0x80000100:0"}, "--allow-ram needs START:LENGTH"},
      {{"x.bas", "--call", "f", "--stack", "8"}, "--stack needs a number of bytes"},
  };
  for (const Case& c : cases) {
    SimResult<ParsedCommandLine> p = Parse(c.args);
    // A case that parses ends the test here, because the next lines need an error to read.
    ASSERT_FALSE(p) << c.says;
    // The kind is checked apart from the text, so an error of another kind fails even if its
    // message fits.
    EXPECT_EQ(p.error().kind, SimError::Kind::Usage) << c.says;
    EXPECT_NE(p.error().message.find(c.says), std::string::npos) << p.error().message;
  }
  // The largest count is a count.
  auto most = Parse({"x.bas", "--call", "f", "--max-instructions", "18446744073709551615"});
  ASSERT_TRUE(most) << most.error().message;
  // This is 2^64 - 1; one more is refused in the table above. The same digits are also refused
  // there as an argument of f, since call arguments are held to the signed range.
  EXPECT_EQ(most->line.config.maxInstructions, UINT64_MAX);
  // The port and memory options as they are meant.
  SimResult<ParsedCommandLine> ports = Parse({"x.bas", "--call", "f", "--pin-level", "RG9=1", "--pulses", "RB5,RE7",
                                             "--i2c-pins", "RD10,RD9", "--allow-ram", "0xA0000800:64", "--stack", "0x800"});
  ASSERT_TRUE(ports) << ports.error().message;
  // Ports are numbered from A = 0, so G is 6 and RG9 becomes {6, 9}. In the same way B is 1, D is
  // 3 and E is 4 in the checks that follow.
  EXPECT_EQ(ports->line.pinLevels, (std::vector<std::pair<PortPin, bool>>{{PortPin{6, 9}, true}}));
  EXPECT_EQ(ports->line.pulsePins, (std::vector<PortPin>{{1, 5}, {4, 7}}));
  // The order matters: SCL comes first, then SDA.
  EXPECT_EQ(ports->line.i2cPins, (std::pair{PortPin{3, 10}, PortPin{3, 9}}));
  ASSERT_EQ(ports->line.config.allowedRam.size(), 1u);
  // The range is kept without its segment bits: 0xA0000800 - 0xA0000000 = 0x800.
  EXPECT_EQ(ports->line.config.allowedRam[0].start, 0x800u);
  EXPECT_EQ(ports->line.config.allowedRam[0].size, 64u);
  EXPECT_EQ(ports->line.config.stackBytes, 0x800u);
  // With the touch controller off the bus, its address is free.
  EXPECT_EQ(Parse({"x.bas", "--call", "f", "--device", "absent", "--i2c-device", "0x38"})->action, CommandAction::Run);
}

TEST(CfsimCommandLine, HelpListsTheOptionsByGroup) {
  // --help comes first and wins, so the unknown option after it is not reported.
  EXPECT_EQ(Parse({"--help", "--wobble"})->action, CommandAction::Help);
  EXPECT_EQ(Parse({"-V"})->action, CommandAction::Version);
  const std::string help = HelpText();
  // Holds where the last group was found. Each heading must lie strictly beyond it, so the groups
  // have to appear in this order, and some text must come before the first one.
  std::size_t at = 0;
  for (const char* group : {" Calls:", " The machine:", " The bus and devices:", " Output:"}) {
    const std::size_t found = help.find(group);
    // This must stop the test: npos is the largest value, so a missing heading would pass the
    // order check below.
    ASSERT_NE(found, std::string::npos) << group;
    EXPECT_GT(found, at) << group;
    at = found;
  }
  // Entries with a value name, such as --json FILE, also fix how the help shows the value.
  for (const char* option : {"--call-basic", "--load", "--i2c-device ADDRESS[:FILE]", "--json FILE", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace cfsim

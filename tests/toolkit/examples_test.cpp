// The examples and the toolkit's own fixtures, built with add_cfunction in this tree, run in the
// emulated chip with known inputs and results.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/machine.h"
#include "engine/option_record.h"
#include "sim_test_util.h"

namespace {

using cfsim::CallArg;
using cfsim::CallResult;
using cfsim::Machine;

// Two parameterised suites run built listings in an emulated machine and compare what comes back
// with known values. A case names a listing, its arguments and the expected outcome; the test body
// reads the listing, creates a new Machine at each of three load addresses, makes the call, checks
// that it returned, and only then compares the result and the arguments as the call left them. The
// first suite takes ready-made integer arguments and can call any named function. The second
// parses its arguments and options from text, calls main, and compares the arguments as text, with
// float expectations computed by helper functions on the host.
struct ExampleCase {
  const char* name;
  const char* listing;
  const char* function;
  // The first entry decides how the result is read, so a case uses either Basic or Plain
  // throughout.
  std::vector<CallArg> args;
  // For a Plain call this is compared with v0 widened without sign, so a word with its top bit set
  // is written as a positive number: 0x80000000 is 2147483648 here.
  std::int64_t result;
  // Compared as a whole list, so arguments the call leaves alone are listed too: DivideLarge
  // expects 1000000000007 and 1000 unchanged and only the third, passed as 0, turned into 7.
  std::vector<std::int64_t> integersAfter;  // the BASIC integers after the call; empty: not checked
};

// Names the case in test listings instead of a byte dump of the record.
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

// The flag set here also makes the test read a 64-bit result.
CallArg Basic(std::int64_t v) { return CallArg{true, v}; }

// What the float fixture's measure computes, in the host's IEEE arithmetic.
std::int64_t Measured(std::int64_t cm) {
  // The quotient is rounded as a double before it is narrowed to float below; the result is
  // compared exactly, so the width of each step matters. 254 gives 100 and 1 gives about 0.3937.
  const double inches = static_cast<double>(cm) / 2.54;
  // The cast drops the fraction: 254 ends as 50000, and 1 reaches about 196.85 and ends as 196.
  return static_cast<std::int64_t>(static_cast<float>(inches) * 0.5f * 1000.0f);
}
// With the flag clear, the test takes the result from v0 alone.
CallArg Plain(std::int64_t v) { return CallArg{false, v}; }

class ExamplesTest : public ::testing::TestWithParam<ExampleCase> {};

// A word of a double as a plain call returns it (v0, zero-extended).
std::int64_t Word(double d, int high) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> (high ? 32 : 0)); }

// The float fixture's cases for one compiler: 2.54, 0.5f, 1e-3, -0.0, INFINITY and NAN, each
// built into the code, and arithmetic with them.
#define FLOAT_CONSTANT_CASES(prefix, listing)                                                          \
  ExampleCase{prefix "FloatConstants", listing, "main", {Basic(0), Basic(0)}, 1,                       \
              {std::bit_cast<std::int64_t>(2.54), std::bit_cast<std::int32_t>(0.5f)}},                 \
      ExampleCase{prefix "FloatThousandthLow", listing, "word", {Plain(0)}, Word(1e-3, 0), {}},        \
      ExampleCase{prefix "FloatThousandthHigh", listing, "word", {Plain(1)}, Word(1e-3, 1), {}},       \
      ExampleCase{prefix "FloatNegativeZeroLow", listing, "word", {Plain(2)}, Word(-0.0, 0), {}},      \
      ExampleCase{prefix "FloatNegativeZeroHigh", listing, "word", {Plain(3)}, Word(-0.0, 1), {}},     \
      ExampleCase{prefix "FloatInfinity", listing, "word", {Plain(4)}, 0x7F800000, {}},                \
      ExampleCase{prefix "FloatNanIsANan", listing, "word", {Plain(5)}, 1, {}},                        \
      ExampleCase{prefix "FloatArithmetic", listing, "measure", {Basic(254), Basic(9)}, Measured(254), \
                  {254, 1}},                                                                           \
      ExampleCase{prefix "FloatArithmeticBelowAnInch", listing, "measure", {Basic(1), Basic(9)},       \
                  Measured(1), {1, 0}}

// An ASSERT ends the test at once, so a failed load or call skips the remaining addresses, while a
// wrong value is only recorded and the loop goes on.
TEST_P(ExamplesTest, GivesTheKnownResultAtSeveralLoadAddresses) {
  const ExampleCase& c = GetParam();
  auto listing = cfsim::ReadListingFile(c.listing);
  ASSERT_TRUE(listing.has_value()) << c.listing << ": " << listing.error().message;
  // Only blocks[0] is loaded below, so a listing with more blocks, or none, is rejected here.
  ASSERT_EQ(listing->blocks.size(), 1u) << c.listing;
  // The same result is required at every address, which shows up code that depends on where it was
  // loaded. The mask keeps the address a multiple of four; 0x9D031234 already is one and stays as
  // it is.
  for (std::uint32_t load : {0x9D000400u, 0x9D031234u & ~3u, 0x9D07C000u}) {
    cfsim::MachineConfig config;
    config.loadAddress = load;
    auto made = Machine::Create(listing->blocks[0], config);
    ASSERT_TRUE(made) << made.error().message;
    // Ownership moves out of the result object, and the machine dies at the end of the pass, so
    // nothing one call wrote in it reaches the next address.
    std::unique_ptr<Machine> m = std::move(*made);
    CallResult r = m->Call(c.function, c.args);
    ASSERT_TRUE(r.Returned()) << c.listing << " " << c.function << ": " << FaultOf(r);
    // A call without arguments counts as plain.
    bool basic = !c.args.empty() && c.args[0].basicInteger;
    // A BASIC result needs all 64 bits: -4999999999 in AddPastThirtyTwoBits would not fit in v0.
    EXPECT_EQ(basic ? r.Result64() : static_cast<std::int64_t>(r.v0), c.result) << c.function;
    if (!c.integersAfter.empty()) {
      EXPECT_EQ(IntegersOf(r), c.integersAfter) << c.function;
    }
  }
}

// The lambda at the end turns each name into part of the test's name, which GoogleTest requires to
// be unique and made of letters, digits or underscores; hence the Clang prefix on cases that
// repeat a GCC one. Some expectations by hand: 1 March is day 31 + 29 + 1 = 61 in 2024 but 60 in
// 1900, which is no leap year, and -7 divided by 2 gives -3 with remainder -1, truncating toward
// zero.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, ExamplesTest,
    ::testing::Values(
        ExampleCase{"AddSmall", ADDINTS_LISTING, "main", {Basic(40), Basic(2)}, 42, {}},
        ExampleCase{"AddPastThirtyTwoBits", ADDINTS_LISTING, "main", {Basic(-5000000000), Basic(1)}, -4999999999, {}},
        ExampleCase{"DivideLarge", DIVMOD_LISTING, "main", {Basic(1000000000007), Basic(1000), Basic(0)}, 1000000000,
                    {1000000000007, 1000, 7}},
        // The example's BASIC program with the block the build put into it.
        ExampleCase{"DivideInTheProgram", DIVIDE_PROGRAM, "main", {Basic(1000000000007), Basic(1000), Basic(0)},
                    1000000000, {1000000000007, 1000, 7}},
        ExampleCase{"DivideNegative", DIVMOD_LISTING, "main", {Basic(-7), Basic(2), Basic(0)}, -3, {-7, 2, -1}},
        ExampleCase{"DivideByZero", DIVMOD_LISTING, "main", {Basic(5), Basic(0), Basic(99)}, 0, {5, 0, 99}},
        ExampleCase{"LcmSmall", LCM_LISTING, "main", {Basic(4), Basic(6)}, 12, {}},
        ExampleCase{"LcmOfZero", LCM_LISTING, "main", {Basic(21), Basic(0)}, 0, {}},
        ExampleCase{"GcdPlain", LCM_LISTING, "gcd", {Plain(1071), Plain(462)}, 21, {}},
        ExampleCase{"DayInLeapYear", DAYOFYEAR_LISTING, "main", {Basic(1), Basic(3), Basic(2024)}, 61, {}},
        ExampleCase{"DayInCentury", DAYOFYEAR_LISTING, "main", {Basic(1), Basic(3), Basic(1900)}, 60, {}},
        ExampleCase{"LastDayOf2000", DAYOFYEAR_LISTING, "main", {Basic(31), Basic(12), Basic(2000)}, 366, {}},
        ExampleCase{"MonthOutOfRange", DAYOFYEAR_LISTING, "main", {Basic(1), Basic(13), Basic(2000)}, 0, {}},
        ExampleCase{"TableWord", TABLES_LISTING, "prime", {Plain(4)}, 11, {}},
        ExampleCase{"TableTopWord", TABLES_LISTING, "prime", {Plain(7)}, static_cast<std::int64_t>(0x80000000u), {}},
        ExampleCase{"TableByte", TABLES_LISTING, "nibble", {Plain(3)}, 2, {}},
        ExampleCase{"StringChar", TABLES_LISTING, "banner_char", {Plain(2)}, '\n', {}},
        ExampleCase{"StringEnd", TABLES_LISTING, "banner_char", {Plain(3)}, 0, {}},
        ExampleCase{"TableCallWordFirst", TABLES_LISTING, "call_word", {Plain(0)}, 0x0F400001, {}},
        ExampleCase{"TableCallWordOutOfReach", TABLES_LISTING, "call_word", {Plain(2)}, 0x0F4E6BB3, {}},
        ExampleCase{"TableCallWordLast", TABLES_LISTING, "call_word", {Plain(3)}, 0x0F4FFFFF, {}},
        ExampleCase{"TableFloatLoadWord", TABLES_LISTING, "coprocessor_word", {Plain(0)}, 0xC62D8C21, {}},
        ExampleCase{"TableFloatMoveWord", TABLES_LISTING, "coprocessor_word", {Plain(1)}, 0x44800000, {}},
        ExampleCase{"TableCountReadWord", TABLES_LISTING, "coprocessor_word", {Plain(2)}, 0x40024800, {}},
        ExampleCase{"TableCountWriteWord", TABLES_LISTING, "coprocessor_word", {Plain(3)}, 0x40824800, {}},
        // Floating constants built into the code by the default compiler (GCC).
        FLOAT_CONSTANT_CASES("", FLOATCONSTANTS_LISTING)
#ifdef FLOATCONSTANTS_CLANG_LISTING
        ,
        // Built by clang: the same results.
        ExampleCase{"ClangDivideLarge", DIVMOD_CLANG_LISTING, "main", {Basic(1000000000007), Basic(1000), Basic(0)},
                    1000000000, {1000000000007, 1000, 7}},
        ExampleCase{"ClangLcmSmall", LCM_CLANG_LISTING, "main", {Basic(4), Basic(6)}, 12, {}},
        ExampleCase{"ClangTableTopWord", TABLES_CLANG_LISTING, "prime", {Plain(7)},
                    static_cast<std::int64_t>(0x80000000u), {}},
        ExampleCase{"ClangStringChar", TABLES_CLANG_LISTING, "banner_char", {Plain(2)}, '\n', {}},
        ExampleCase{"ClangTableCallWord", TABLES_CLANG_LISTING, "call_word", {Plain(2)}, 0x0F4E6BB3, {}},
        ExampleCase{"ClangTableCountReadWord", TABLES_CLANG_LISTING, "coprocessor_word", {Plain(2)}, 0x40024800, {}},
        FLOAT_CONSTANT_CASES("Clang", FLOATCONSTANTS_CLANG_LISTING)
#endif
        ),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

// Examples called as BASIC calls them with FLOATs, STRINGs and arrays, the arguments written as
// on cfsim's command line, the option record's fields set as --option sets them; after the call
// every argument is shown as cfsim shows it, and the expected values are the host's own
// arithmetic on the same numbers.
struct BasicExampleCase {
  std::string name;
  const char* listing;
  std::vector<std::string> args;
  std::vector<std::string> options;
  // Used both to configure the machine and to show the arguments afterwards, so it has to agree
  // with the FLOAT width the listing was built for.
  cfsim::FloatFormat format;
  std::int64_t result;
  // Every argument in order, separated by single spaces, including those the call did not change.
  std::string argumentsAfter;
};

void PrintTo(const BasicExampleCase& c, std::ostream* os) { *os << c.name; }

class BasicExamplesTest : public ::testing::TestWithParam<BasicExampleCase> {};

TEST_P(BasicExamplesTest, GivesTheHostsValuesAtSeveralLoadAddresses) {
  const BasicExampleCase& c = GetParam();
  auto listing = cfsim::ReadListingFile(c.listing);
  ASSERT_TRUE(listing.has_value()) << c.listing << ": " << listing.error().message;
  std::vector<CallArg> args;
  // Parsing happens once, before the loop, so a malformed argument ends the test before any
  // machine is made.
  for (const std::string& text : c.args) {
    cfsim::SimResult<cfsim::BasicValue> v = cfsim::ParseBasicValue(text);
    ASSERT_TRUE(v) << text << ": " << v.error().message;
    args.emplace_back(*v);
  }
  for (std::uint32_t load : {0x9D000400u, 0x9D031234u & ~3u, 0x9D07C000u}) {
    cfsim::MachineConfig config;
    config.loadAddress = load;
    config.floatFormat = c.format;
    // All of the listing's blocks are passed, where the other suite insists on exactly one.
    auto made = Machine::Create(listing->blocks, config);
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<Machine> m = std::move(*made);
    // Options are written into the machine itself, so they are set again for each new one, and
    // before the call that reads them.
    for (const std::string& option : c.options) {
      cfsim::SimResult<cfsim::OptionSetting> setting = cfsim::ParseOptionSetting(option);
      ASSERT_TRUE(setting) << setting.error().message;
      m->SetOptionBytes(setting->offset, setting->bytes);
    }
    CallResult r = m->Call("main", args);
    ASSERT_TRUE(r.Returned()) << c.listing << ": " << FaultOf(r);
    EXPECT_EQ(r.Result64(), c.result);
    std::string after;
    // The separator is added only once there is text before it, so the result has no leading
    // space.
    for (const cfsim::BasicValue& v : r.arguments) after += (after.empty() ? "" : " ") + FormatBasicValue(v, c.format);
    EXPECT_EQ(after, c.argumentsAfter);
  }
}

constexpr cfsim::FloatFormat kDouble = cfsim::FloatFormat::Double;
constexpr cfsim::FloatFormat kSingle = cfsim::FloatFormat::Single;

// Expected values become text through cfsim's own formatter because the comparison is of strings.
// A float argument widens to double without loss.
std::string Shown(double v, cfsim::FloatFormat format) { return cfsim::FormatFloat(v, format); }

// calibrate: (raw - zero) * scale in float, as the record holds its scales.
BasicExampleCase Calibrate(const char* name, int rawx, int rawy, int zerox, float scalex, int zeroy, float scaley) {
  // The difference is taken in integers and the product in float, then widened exactly.
  // CalibrateCentre gives (2048 - 150) * 0.1171875 = 222.421875.
  const double x = static_cast<float>(rawx - zerox) * scalex;
  const double y = static_cast<float>(rawy - zeroy) * scaley;
  const std::string f = Shown(scalex, kDouble), g = Shown(scaley, kDouble);
  // The expected result is 1 only when neither coordinate is negative. CalibrateBeforeZero has x =
  // (20 - 150) * 0.125 = -16.25, so it expects 0, yet still expects both coordinates to be stored.
  // The two "0." arguments are the places they are stored in.
  return {name,
          CALIBRATE_LISTING,
          {std::to_string(rawx), std::to_string(rawy), "0.", "0."},
          {"TOUCH_XZERO=" + std::to_string(zerox), "TOUCH_XSCALE=" + f, "TOUCH_YZERO=" + std::to_string(zeroy),
           "TOUCH_YSCALE=" + g},
          kDouble,
          x >= 0 && y >= 0,
          std::to_string(rawx) + " " + std::to_string(rawy) + " " + Shown(x, kDouble) + " " + Shown(y, kDouble)};
}

// statistics: the mean and the population's standard deviation, in the FLOAT's own width.
template <typename Float>
BasicExampleCase Statistics(const char* name, const char* listing, const std::vector<Float>& values,
                            cfsim::FloatFormat format) {
  // Sums run from first to last in Float itself, since another order or a wider type could round
  // differently and change the expected text. For 2, 4, 4, 4, 5, 5, 7, 9 the sum is 40, the mean
  // 5, the squares add up to 32 and the deviation is the root of 32 / 8, which is 2.
  Float sum = 0, squares = 0;
  for (Float v : values) sum += v;
  // The list must not be empty, or this divides zero by zero.
  const Float mean = sum / static_cast<Float>(values.size());
  for (Float v : values) squares += (v - mean) * (v - mean);
  const Float sd = std::sqrt(squares / static_cast<Float>(values.size()));
  std::string array;
  for (Float v : values) array += (array.empty() ? "" : ",") + Shown(v, format);
  const std::string shownArray = "[" + array + "]";
  // Text without a point, an exponent or the n of nan and inf would look like integers, so a point
  // is added after the last element: [2,4,9] becomes [2,4,9.]. The expected text keeps the form
  // without it.
  const std::string arrayArg = shownArray.find_first_of(".en") == std::string::npos ? "[" + array + ".]" : shownArray;
  // The element count serves as the second argument and also as the expected result; the mean and
  // the deviation replace the two "0." arguments.
  return {name,
          listing,
          {arrayArg, std::to_string(values.size()), "0.", "0."},
          {},
          format,
          static_cast<std::int64_t>(values.size()),
          shownArray + " " + std::to_string(values.size()) + " " + Shown(mean, format) + " " + Shown(sd, format)};
}

// The reverse cases expect the string's length as the result. In ReverseHighBytes the doubled
// backslashes leave \xE9 and \xFF as escapes for the argument parser, so the string has 3 bytes,
// not 9.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, BasicExamplesTest,
    ::testing::Values(
        BasicExampleCase{"ReverseWord", REVERSE_LISTING, {"\"PIC32\""}, {}, kDouble, 5, "\"23CIP\""},
        BasicExampleCase{"ReverseEmpty", REVERSE_LISTING, {"\"\""}, {}, kDouble, 0, "\"\""},
        BasicExampleCase{"ReverseHighBytes", REVERSE_LISTING, {"\"a\\xE9\\xFF\""}, {}, kDouble, 3, "\"\\xFF\\xE9a\""},
        Calibrate("CalibrateCentre", 2048, 2048, 150, 0.1171875f, 200, 0.0859375f),
        Calibrate("CalibrateThirds", 1000, 3000, 97, 1.0f / 3, 131, 0.0712f),
        Calibrate("CalibrateBeforeZero", 20, 4000, 150, 0.125f, 200, 0.0625f),
        Statistics<double>("StatisticsDouble", STATISTICS_LISTING, {2, 4, 4, 4, 5, 5, 7, 9}, kDouble),
        Statistics<double>("StatisticsDoubleTenths", STATISTICS_LISTING, {0.1, 0.2, 0.3, 1e-3, 12345.678}, kDouble),
        Statistics<double>("StatisticsDoubleOne", STATISTICS_LISTING, {-2.5}, kDouble),
        Statistics<float>("StatisticsSingle", STATISTICS_SINGLE_LISTING, {0.1f, 0.2f, 0.3f, 1e-3f, 12345.678f},
                          kSingle)),
    [](const ::testing::TestParamInfo<BasicExampleCase>& info) { return info.param.name; });

}  // namespace

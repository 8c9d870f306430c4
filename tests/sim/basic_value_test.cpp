// BASIC arguments as cfsim's command line writes them: their types, their bytes in RAM and how
// they are shown after a call.
#include "engine/basic_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cfsim {
namespace {

// Parses argument text, checks the type it gets, then formats the value again or encodes it to
// bytes, and compares the outcome with fixed text or bytes. A table drives the accepted forms
// through one parameterised test, while plain tests cover refusals, byte layout and float text.
// Parsing takes no float format; formatting and encoding do, so the width matters only once a
// value has been read. The tests share no state.
struct FormCase {
  const char* text;
  BasicType type;
  const char* shown;  // as FormatBasicValue shows it with 64-bit FLOATs
};

class ArgumentForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ArgumentForm, GivesTheTypeAndReadsBackAsWritten) {
  SimResult<BasicValue> v = ParseBasicValue(GetParam().text);
  ASSERT_TRUE(v) << GetParam().text << ": " << v.error().message;
  EXPECT_EQ(v->type, GetParam().type);
  EXPECT_EQ(FormatBasicValue(*v, FloatFormat::Double), GetParam().shown);
}

// The type follows from the spelling, not the value: "3." is a Float although it is shown as 3,
// and one float element makes a whole array a FloatArray, as in [1.5,2]. The shown text may differ
// from the input: 0x1F comes back as 31 and \xff as \xFF.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArgumentForm,
    ::testing::Values(FormCase{"5", BasicType::Integer, "5"}, FormCase{"-7", BasicType::Integer, "-7"},
                      FormCase{"0x1F", BasicType::Integer, "31"},
                      FormCase{"-9223372036854775808", BasicType::Integer, "-9223372036854775808"},
                      FormCase{"1.5", BasicType::Float, "1.5"}, FormCase{"-2e-3", BasicType::Float, "-0.002"},
                      FormCase{"3.", BasicType::Float, "3"}, FormCase{"0.1", BasicType::Float, "0.1"},
                      FormCase{"inf", BasicType::Float, "inf"}, FormCase{"-inf", BasicType::Float, "-inf"},
                      FormCase{"nan", BasicType::Float, "nan"}, FormCase{"\"text\"", BasicType::String, "\"text\""},
                      FormCase{"\"\"", BasicType::String, "\"\""},
                      FormCase{"\"a\\\"b\\\\c\\x01\\xff\"", BasicType::String, "\"a\\\"b\\\\c\\x01\\xFF\""},
                      FormCase{"[1,2,3]", BasicType::IntegerArray, "[1,2,3]"},
                      FormCase{"[1.5,2]", BasicType::FloatArray, "[1.5,2]"},
                      FormCase{"[1,nan]", BasicType::FloatArray, "[1,nan]"},
                      FormCase{"[-0x10]", BasicType::IntegerArray, "[-16]"}));

// The instantiated suite above registers as Forms/ArgumentForm, so this plain test can use the
// bare name without mixing fixtures.
TEST(ArgumentForm, MalformedArgumentsAreRefusedWithAReason) {
  // Two of these are well formed but out of range: 1e999 exceeds a double, and
  // 99999999999999999999 exceeds 64 bits.
  for (const char* text : {"", "1.2.3", "0x", "1e999", "12abc", "+5", "\"open", "\"bad\\q\"", "\"a\"b\"", "[1,,2]",
                           "[]", "[1,2", "[1,\"x\"]", "99999999999999999999", ".", "e3"}) {
    SimResult<BasicValue> v = ParseBasicValue(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().kind, SimError::Kind::Usage) << text;
    EXPECT_FALSE(v.error().message.empty()) << text;
  }
  // The length is kept in one byte, so 255 characters are accepted and 256 are refused, with the
  // limit named in the message.
  SimResult<BasicValue> tooLong = ParseBasicValue("\"" + std::string(256, 'x') + "\"");
  ASSERT_FALSE(tooLong);
  EXPECT_NE(tooLong.error().message.find("255"), std::string::npos) << tooLong.error().message;
  EXPECT_TRUE(ParseBasicValue("\"" + std::string(255, 'x') + "\""));
}

TEST(BasicValueInRam, LaysOutEachTypeAsTheInterpreterKeepsIt) {
  BasicValue s = *ParseBasicValue("\"ab\"");
  std::vector<std::uint8_t> bytes = EncodeBasicValue(s, FloatFormat::Double);
  // The size is fixed whatever the text's length: one length byte and room for 255 characters.
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 'a');
  EXPECT_EQ(bytes[2], 'b');
  EXPECT_EQ(bytes[3], 0);

  BasicValue f = *ParseBasicValue("[1.5,-2]");
  EXPECT_EQ(EncodeBasicValue(f, FloatFormat::Double).size(), 16u);
  std::vector<std::uint8_t> single = EncodeBasicValue(f, FloatFormat::Single);
  ASSERT_EQ(single.size(), 8u);
  // Puts the first element together low byte first, from 00 00 C0 3F.
  EXPECT_EQ(single[0] | single[1] << 8 | single[2] << 16 | single[3] << 24, 0x3FC00000);  // 1.5f
  // Exact comparison works because 1.5 and -2 lose nothing in single precision; 0.1 would.
  EXPECT_EQ(DecodeBasicValue(f, single, FloatFormat::Single).numbers, f.numbers);

  BasicValue i = *ParseBasicValue("-2");
  // The float format leaves integers alone: -2 still takes eight bytes, the low one first.
  std::vector<std::uint8_t> eight = EncodeBasicValue(i, FloatFormat::Single);
  EXPECT_EQ(eight, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(BasicValueInRam, AStringReadBackTakesTheLengthByteTheCallLeft) {
  BasicValue s = *ParseBasicValue("\"abc\"");
  std::vector<std::uint8_t> bytes = EncodeBasicValue(s, FloatFormat::Double);
  // Raises the length from 3 to 255, so the text runs from bytes[1] to bytes[255], where the z is
  // put.
  bytes[0] = 255;
  bytes[255] = 'z';
  BasicValue after = DecodeBasicValue(s, bytes, FloatFormat::Double);
  ASSERT_EQ(after.text.size(), 255u);
  EXPECT_EQ(after.text.substr(0, 3), "abc");
  EXPECT_EQ(after.text.back(), 'z');
}

TEST(FloatText, IsTheShortestThatReadsBackToTheSameValue) {
  EXPECT_EQ(FormatFloat(0.1, FloatFormat::Double), "0.1");
  EXPECT_EQ(FormatFloat(0.1f, FloatFormat::Single), "0.1");  // not 0.10000000149011612
  EXPECT_EQ(FormatFloat(0.1f, FloatFormat::Double), "0.10000000149011612");
  EXPECT_EQ(FormatFloat(-0.0, FloatFormat::Double), "-0");
  // The value is about 4.94e-324, but the single digit 5 is enough to read back to it.
  EXPECT_EQ(FormatFloat(std::numeric_limits<double>::denorm_min(), FloatFormat::Double), "5e-324");
  for (double d : {1.0 / 3, 2.54, 1e300, 123456789.125}) {
      EXPECT_EQ(ParseBasicValue(FormatFloat(d, FloatFormat::Double))->number, d);
  }
}

// What --float single prints of the largest float it reads back as that float; a value past it
// is refused, and shown as it was given, not as the infinity it would round to.
TEST(FloatText, TheLargestSingleFloatIsAcceptedAsPrintedAndOverflowIsShownAsGiven) {
  const double largest = std::numeric_limits<float>::max();
  const std::string printed = FormatFloat(largest, FloatFormat::Single);
  EXPECT_EQ(printed, "3.4028235e+38");
  SimResult<BasicValue> read = ParseBasicValue(printed);
  ASSERT_TRUE(read);
  // The printed 3.4028235e+38 reads as a double slightly above the largest float, so the check
  // must go by rounding; a plain comparison with the maximum would refuse it.
  EXPECT_TRUE(FitsFloatFormat(*read, FloatFormat::Single));
  // 2^128 - 2^103 lies halfway between the largest float and 2^128: rounding to even overflows.
  const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // The next double below the halfway point still rounds down to the largest float.
  EXPECT_TRUE(RoundsToFloat(std::nextafter(halfway, 0.0)));
  EXPECT_FALSE(RoundsToFloat(halfway));
  EXPECT_FALSE(RoundsToFloat(-3.5e38));
  // An infinity that was given as such is no overflow.
  EXPECT_TRUE(RoundsToFloat(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ(FormatFloat(3.5e38, FloatFormat::Single), "3.5e+38");
}

}  // namespace
}  // namespace cfsim

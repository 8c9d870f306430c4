// Setting the host's option record by field name, with each field's own type.
#include "engine/option_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace cfsim {
namespace {

// One accepted setting: the text to parse, and the record offset and raw bytes it must produce,
// low byte first.
struct SettingCase {
  const char* text;
  std::uint32_t offset;
  std::vector<std::uint8_t> bytes;
};

TEST(OptionSetting, WritesTheFieldsBytesAtItsOffset) {
  float eighth = 0.125f;
  std::vector<std::uint8_t> eighthBytes(4);
  std::memcpy(eighthBytes.data(), &eighth, 4);
  // The printed value 3.4028235e38 lies slightly above this float and only rounds to it, so a
  // range check made in double before rounding would refuse it.
  const float largest = std::numeric_limits<float>::max();
  std::vector<std::uint8_t> largestBytes(4);
  std::memcpy(largestBytes.data(), &largest, 4);
  // Integers are stored in two's complement: -3 is 0xFFFFFFFD, hence FD FF FF FF. A one-byte field
  // takes 200 as well as -1, which becomes 0xFF.
  const SettingCase cases[] = {
      {"TOUCH_XSCALE=3.4028235e38", 36, largestBytes},  // the largest float as printed
      {"TOUCH_XSCALE=0.125", 36, eighthBytes},
      {"TOUCH_XZERO=-3", 28, {0xFD, 0xFF, 0xFF, 0xFF}},
      {"LCD_CD=200", 44, {200}},
      {"LCD_Reset=-1", 46, {0xFF}},
      {"ProgFlashSize=0x40000", 56, {0x00, 0x00, 0x04, 0x00}},
      {"pins=1,2,3,0x7F", 60, {1, 2, 3, 0x7F}},
  };
  for (const SettingCase& c : cases) {
    SimResult<OptionSetting> s = ParseOptionSetting(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error().message;
    EXPECT_EQ(s->offset, c.offset) << c.text;
    EXPECT_EQ(s->bytes, c.bytes) << c.text;
  }
}

TEST(OptionSetting, RefusesWhatTheFieldCannotHold) {
  // Several values sit just past a limit: 256 for one byte, 2147483648 for a signed 32-bit field.
  // The pins list needs exactly four entries, so three and five both fail.
  for (const char* text : {"TOUCH_XSCALE", "NOSUCH=1", "touch_xscale=1", "LCD_CD=256", "LCD_CD=1.5",
                           "TOUCH_XZERO=2147483648", "ProgFlashSize=-1", "TOUCH_XSCALE=1e39", "TOUCH_XSCALE=x",
                           "pins=1,2,3", "pins=1,2,3,4,5"}) {
    SimResult<OptionSetting> s = ParseOptionSetting(text);
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(s.error().kind, SimError::Kind::Usage);
    EXPECT_NE(s.error().message.find("--option"), std::string::npos) << text << ": " << s.error().message;
  }
}

TEST(OptionSetting, EveryFieldLiesInsideTheRecordWithoutOverlap) {
  // Maps each record byte to the index of the field that claimed it, -1 while free; gaps between
  // fields are allowed.
  std::vector<int> owner(64, -1);
  const std::vector<OptionField>& fields = OptionFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::uint32_t size = fields[i].type == OptionFieldType::Char ? 1 : 4;
    for (std::uint32_t b = fields[i].offset; b < fields[i].offset + size; ++b) {
      // Must stop the test here, since the next lines index owner with b.
      ASSERT_LT(b, 64u) << fields[i].name;
      EXPECT_EQ(owner[b], -1) << fields[i].name;
      owner[b] = static_cast<int>(i);
    }
  }
}

}  // namespace
}  // namespace cfsim

// BASIC's values reach a CFunction as the interpreter passes them: a pointer to each value in
// RAM, laid out by type, and read back by type after the call.
#include "engine/call_arguments.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/machine.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

constexpr std::uint32_t kRet = 0x03E00008, kNop = 0;

// copy(a, b): the eight bytes at a to b; size(s): the string's length byte, through lbu.
const std::vector<std::uint32_t> kCopy8 = {0x8C880000, 0x8C890004, 0xACA80000, kRet, 0xACA90004};
const std::vector<std::uint32_t> kLength = {kRet, 0x90820000};

std::unique_ptr<Machine> Load(const std::vector<std::uint32_t>& words, FloatFormat format) {
  ListingBlock block;
  block.name = "probe";
  block.words = words;
  block.functions.push_back(ListingFunction{"probe", 0, 0});
  MachineConfig config;
  config.floatFormat = format;
  auto made = Machine::Create(block, config);
  EXPECT_TRUE(made) << made.error().message;
  return made ? std::move(*made) : nullptr;
}

BasicValue Value(const char* text) {
  SimResult<BasicValue> v = ParseBasicValue(text);
  EXPECT_TRUE(v) << text << ": " << v.error().message;
  return v ? *v : BasicValue{};
}

TEST(BasicArguments, AFloatIsADoubleOrAFloatInRamAsTheFirmwareKeepsIt) {
  // Eight bytes copied from a FLOAT array's first two elements show each format's width: as
  // doubles the first element is copied whole, as floats both elements are.
  for (FloatFormat format : {FloatFormat::Double, FloatFormat::Single}) {
    std::unique_ptr<Machine> m = Load(kCopy8, format);
    ASSERT_NE(m, nullptr);
    CallResult r = m->Call("probe", {CallArg(Value("[1.5,-2.25]")), CallArg(Value("[0.,0.,0.]"))});
    ASSERT_TRUE(r.Returned()) << r.fault->message;
    ASSERT_EQ(r.arguments.size(), 2u);
    const std::vector<double> expected =
        format == FloatFormat::Double ? std::vector<double>{1.5, 0, 0} : std::vector<double>{1.5, -2.25, 0};
    EXPECT_EQ(r.arguments[1].numbers, expected);
    EXPECT_EQ(FormatBasicValue(r.arguments[0], format), "[1.5,-2.25]");
  }
}

TEST(BasicArguments, AStringPassesItsLengthByteAndAnIntegerItsEightBytes) {
  std::unique_ptr<Machine> m = Load(kLength, FloatFormat::Double);
  ASSERT_NE(m, nullptr);
  CallResult r = m->Call("probe", {CallArg(Value("\"hello\""))});
  ASSERT_TRUE(r.Returned()) << r.fault->message;
  EXPECT_EQ(r.v0, 5u);
  EXPECT_EQ(FormatBasicValue(r.arguments[0], FloatFormat::Double), "\"hello\"");

  std::unique_ptr<Machine> c = Load(kCopy8, FloatFormat::Single);
  ASSERT_NE(c, nullptr);
  r = c->Call("probe", {CallArg(true, -5000000000), CallArg(Value("7"))});
  ASSERT_TRUE(r.Returned()) << r.fault->message;
  EXPECT_EQ(IntegersOf(r), (std::vector<std::int64_t>{-5000000000, -5000000000}));
}

TEST(BasicArguments, WhatDoesNotFitIsRefusedBeforeTheCall) {
  std::unique_ptr<Machine> m = Load(kLength, FloatFormat::Single);
  ASSERT_NE(m, nullptr);
  CallResult r = m->Call("probe", {CallArg(Value("1e300"))});
  ASSERT_FALSE(r.Returned());
  EXPECT_NE(r.fault->message.find("32-bit float"), std::string::npos) << r.fault->message;

  BasicValue big;
  big.type = BasicType::IntegerArray;
  big.integers.assign(kArgumentsBytes / 8 + 1, 1);
  r = m->Call("probe", {CallArg(big)});
  ASSERT_FALSE(r.Returned());
  EXPECT_NE(r.fault->message.find("bytes of RAM"), std::string::npos) << r.fault->message;
}

TEST(BasicArguments, BuffersDoNotOverlapAndStayEightByteAligned) {
  SimResult<ArgumentLayout> layout =
      LayOutArguments({CallArg(Value("\"x\"")), CallArg(Value("1.5")), CallArg(false, 7), CallArg(Value("[1,2]"))},
                      FloatFormat::Single, kArgumentsAddress);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->registers[2], 7u);
  EXPECT_FALSE(layout->buffers[2]);
  std::uint32_t end = kArgumentsAddress;
  for (const std::optional<ArgumentBuffer>& b : layout->buffers) {
    if (!b) continue;
    EXPECT_EQ(b->address % 8, 0u);
    EXPECT_GE(b->address, end);
    end = b->address + b->size;
  }
  EXPECT_EQ(layout->buffers[0]->size, 256u);
  EXPECT_EQ(layout->buffers[1]->size, 4u);
  EXPECT_EQ(layout->buffers[3]->size, 16u);
}

}  // namespace
}  // namespace cfsim

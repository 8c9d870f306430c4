// Where a call's arguments go: plain values straight into a0-a3, BASIC values into the argument
// buffers in RAM with their addresses in the registers, as the interpreter calls a CFunction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/basic_value.h"

namespace cfsim {

// The RAM that holds a call's BASIC arguments, from kArgumentsAddress on: room for a handful of
// strings and arrays of a few thousand elements, well below the stack.
constexpr std::uint32_t kArgumentsBytes = 0x8000;
// Free bytes between two arguments' buffers, so that code that runs past the end of one (a
// STRING written beyond its 256 bytes) meets memory that is no argument's, not the next one.
constexpr std::uint32_t kArgumentGap = 64;

// A CFunction takes up to ten arguments: the first four in a0-a3, the others on the stack.
constexpr std::size_t kMaxCallArguments = 10;
constexpr std::size_t kRegisterArguments = 4;

// One argument's buffer in RAM.
struct ArgumentBuffer {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

// The registers a0.. and the bytes of the argument buffers, from kArgumentsAddress on.
struct ArgumentLayout {
  std::vector<std::uint32_t> registers;
  std::vector<std::optional<ArgumentBuffer>> buffers;  // per argument; none for a plain value
  std::vector<std::uint8_t> bytes;
};

// An argument is a plain 32-bit value in an argument register, or a BASIC value in RAM whose
// address goes in the register (how BASIC calls a CFunction): the 64-bit integer value, or
// basicValue when it is set (a FLOAT, a STRING, an array, or an INTEGER too).
struct CallArg {
  CallArg() = default;
  CallArg(bool basic, std::int64_t v) : basicInteger(basic), value(v) {}
  explicit CallArg(BasicValue v) : basicInteger(true), value(v.integer), basicValue(std::move(v)) {}
  bool basicInteger = false;
  std::int64_t value = 0;
  std::optional<BasicValue> basicValue;
};

// Lays the arguments out, each buffer 8-byte aligned, kArgumentGap bytes or more after the one before. The error says what
// does not fit (more than the buffers' room, a FLOAT beyond a 32-bit float with single FLOATs).
SimResult<ArgumentLayout> LayOutArguments(const std::vector<CallArg>& args, FloatFormat format, std::uint32_t base);

// Every BASIC argument as the call left it in its buffer (ram holds the bytes from base on); a
// plain argument is shown as the value it was.
std::vector<BasicValue> ReadBackArguments(const std::vector<CallArg>& args, const ArgumentLayout& layout,
                                          std::span<const std::uint8_t> ram, std::uint32_t base, FloatFormat format);

}  // namespace cfsim

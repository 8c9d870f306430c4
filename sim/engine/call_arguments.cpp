/*
 * Turns a call's arguments into register values and one run of RAM bytes, and reads the values
 * back from RAM after the call. LayOutArguments adds one entry to registers and to buffers for
 * each argument, and ReadBackArguments walks them by the same index. Both must therefore get the
 * same args, base and format.
 */
#include "engine/call_arguments.h"

namespace cfsim {
namespace {

// An argument without basicValue becomes an INTEGER, the default type, so both forms go through
// the same encoder.
BasicValue ValueOf(const CallArg& arg) {
  if (arg.basicValue) return *arg.basicValue;
  BasicValue v;
  v.integer = arg.value;
  return v;
}

}  // namespace

SimResult<ArgumentLayout> LayOutArguments(const std::vector<CallArg>& args, FloatFormat format, std::uint32_t base) {
  ArgumentLayout layout;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].basicInteger) {
      layout.registers.push_back(static_cast<std::uint32_t>(args[i].value));
      // An empty entry keeps buffers in step with args.
      layout.buffers.emplace_back();
      continue;
    }
    const BasicValue v = ValueOf(args[i]);
    if (!FitsFloatFormat(v, format)) {
      return Failure("argument " + std::to_string(i + 1) + " (" + FormatBasicValue(v, FloatFormat::Double) +
                     ") is beyond a 32-bit float's range, and FLOATs are single");
    }
    std::vector<std::uint8_t> bytes = EncodeBasicValue(v, format);
    const std::size_t gap = layout.bytes.empty() ? 0 : kArgumentGap;
    // Rounds up to a multiple of 8: after one 8-byte INTEGER, (8 + 64 + 7) & ~7 gives 72. The
    // address is aligned only if base is too.
    const std::size_t at = (layout.bytes.size() + gap + 7) & ~std::size_t{7};
    if (at + bytes.size() > kArgumentsBytes) {
      return Failure("the arguments take more than the " + std::to_string(kArgumentsBytes) +
                     " bytes of RAM cfsim keeps for them");
    }
    layout.bytes.resize(at, 0);
    layout.bytes.insert(layout.bytes.end(), bytes.begin(), bytes.end());
    const std::uint32_t address = base + static_cast<std::uint32_t>(at);
    layout.registers.push_back(address);
    layout.buffers.push_back(ArgumentBuffer{address, static_cast<std::uint32_t>(bytes.size())});
  }
  return layout;
}

std::vector<BasicValue> ReadBackArguments(const std::vector<CallArg>& args, const ArgumentLayout& layout,
                                          std::span<const std::uint8_t> ram, std::uint32_t base, FloatFormat format) {
  std::vector<BasicValue> after;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::optional<ArgumentBuffer>& buffer = layout.buffers[i];
    if (!buffer) {
      after.push_back(ValueOf(args[i]));
      continue;
    }
    const std::size_t offset = buffer->address - base;
    // A buffer that is not wholly inside ram decodes from an empty span, which gives zeros or an
    // empty string.
    std::span<const std::uint8_t> bytes =
        offset + buffer->size <= ram.size() ? ram.subspan(offset, buffer->size) : std::span<const std::uint8_t>();
    after.push_back(DecodeBasicValue(ValueOf(args[i]), bytes, format));
  }
  return after;
}

}  // namespace cfsim

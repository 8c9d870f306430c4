#include "source_file.h"

namespace cfconv {

std::uint16_t ReadU16(SourceFile& file) {
  std::uint16_t b0 = ReadByte(file);
  std::uint16_t b1 = ReadByte(file);
  return static_cast<std::uint16_t>(b0 | (b1 << 8));
}

std::uint32_t ReadU32(SourceFile& file) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(ReadByte(file)) << (8 * i);
  return value;
}

}  // namespace cfconv

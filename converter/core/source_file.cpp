#include "source_file.h"

namespace cfconv {

std::uint16_t ReadU16(SourceFile& file) {
  std::uint16_t b0 = ReadByte(file);
  std::uint16_t b1 = ReadByte(file);
  return static_cast<std::uint16_t>(b0 | (b1 << 8));
}

std::uint32_t ReadU32(SourceFile& file) {
  if (file.position + 4 <= file.bytes.size()) {
    const std::uint8_t* b = file.bytes.data() + file.position;
    file.position += 4;
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(ReadByte(file)) << (8 * i);
  return value;
}

}  // namespace cfconv

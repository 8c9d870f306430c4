// The source image as the reader sees it: a byte array with a read position. Every byte beyond
// the end, and every byte of a file whose open failed, reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "source_bytes.h"

namespace cfconv {

struct SourceFile {
  io::SourceBytes bytes;
  std::uint64_t position = 0;
};

inline std::uint8_t ReadByte(SourceFile& file) {
  std::uint8_t b = file.position < file.bytes.size() ? file.bytes[file.position] : 0;
  ++file.position;
  return b;
}

inline void Seek(SourceFile& file, std::uint64_t offset) { file.position = offset; }
inline std::int64_t Length(const SourceFile& file) {
  return static_cast<std::int64_t>(file.bytes.size());
}

std::uint16_t ReadU16(SourceFile& file);
std::uint32_t ReadU32(SourceFile& file);

}  // namespace cfconv

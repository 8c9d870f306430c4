// What the image reader and the object reader share: their faults as ImageError results, the
// bounds test of a range of the file, a record copied from the file's bytes, a value in hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "elf_image.h"
#include "expected.h"
#include "source_file.h"

namespace cfconv::elfreading {

// A step of a reader that makes nothing: done, or the fault it found.
using Checked = Expected<void, ImageError>;

// The error side of any of the readers' results.
inline auto Fault(std::uint64_t offset, std::uint64_t value, std::string message) {
  return Unexpected(ImageError{offset, value, std::move(message)});
}

// The file could not be read at the offset: the system's reason, for a "cannot read" line.
inline auto ReadFault(std::uint64_t offset, const io::IoError& error) {
  return Unexpected(ImageError{offset, 0, error.message, true});
}

// Whether the range lies inside a file of the given length. Offsets and sizes are 32-bit values,
// so their 64-bit sums cannot overflow.
inline bool InsideFile(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
  return offset <= length && size <= length - offset;
}

// The record that begins at the offset; the caller has made sure that it lies inside the bytes.
template <typename Record>
Record RecordAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

inline std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace cfconv::elfreading

// The source image as the reader reads it: the file's length and the ranges of it that the
// image's headers name, each read (or mapped) once when the reader first asks for it. Nothing
// else of the file is read, so the memory of a run follows what the headers name, not the
// file's length. Every byte beyond the end of the file reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "io_error.h"
#include "source_bytes.h"

namespace cfconv {

// Reads [offset, offset + size) of the source's file, or as much of it as the file holds there.
// It may be called from any thread.
using RangeReader = std::function<io::IoResult<io::SourceBytes>(std::uint64_t offset, std::size_t size)>;

class SourceFile {
 public:
  SourceFile() = default;
  // An image held whole in memory: a test's bytes, standard input.
  SourceFile(std::vector<std::uint8_t> bytes) : SourceFile(io::SourceBytes(std::move(bytes))) {}
  explicit SourceFile(io::SourceBytes whole);
  // A file of the given length, of which head holds the first bytes; read reads the rest.
  SourceFile(std::uint64_t length, io::SourceBytes head, RangeReader read);
  SourceFile(SourceFile&&) = default;
  SourceFile& operator=(SourceFile&&) = default;

  std::uint64_t length() const { return length_; }

  // Makes [offset, offset + size) at hand, cut at the end of the file, and returns its bytes;
  // they stay valid as long as the source. The error is the system's, when the file could not
  // be read there.
  io::IoResult<std::span<const std::uint8_t>> Hold(std::uint64_t offset, std::uint64_t size);

  // The bytes [offset, offset + size), cut at the end of the file, when one range at hand holds
  // them all; otherwise empty.
  std::span<const std::uint8_t> Held(std::uint64_t offset, std::uint64_t size) const;

  // A copy of [offset, offset + size), cut at the end of the file: from the ranges at hand, or
  // read for the moment and not kept (a name that lies outside its table, say).
  io::IoResult<std::vector<std::uint8_t>> Copy(std::uint64_t offset, std::uint64_t size) const;

  // Whether the file was made shorter while it was read (a range came short, or a mapped range
  // met the new end, so that some of its bytes read as 0 that were not): the bytes are not the
  // image's.
  bool changed() const;

 private:
  struct Range {
    std::uint64_t offset = 0;
    io::SourceBytes bytes;
  };
  std::uint64_t Clamp(std::uint64_t offset, std::uint64_t size) const;

  std::uint64_t length_ = 0;
  std::vector<Range> ranges_;  // a range's bytes keep their place when the list grows
  RangeReader read_;
  bool shortened_ = false;
};

inline std::int64_t Length(const SourceFile& file) { return static_cast<std::int64_t>(file.length()); }

}  // namespace cfconv

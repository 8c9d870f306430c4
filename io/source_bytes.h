// A source's bytes, read only: held in memory (a test's bytes, standard input, a file that could
// not be mapped) or a mapping of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "source_mapping.h"

namespace cfconv::io {

class SourceBytes {
 public:
  SourceBytes() = default;
  SourceBytes(std::vector<std::uint8_t> bytes) : held_(std::move(bytes)), data_(held_.data()), size_(held_.size()) {}
  explicit SourceBytes(SourceMapping mapping)
      : mapping_(std::move(mapping)), data_(mapping_.data()), size_(mapping_.size()) {}
  SourceBytes(SourceBytes&& other) noexcept { *this = std::move(other); }
  SourceBytes& operator=(SourceBytes&& other) noexcept;
  SourceBytes(const SourceBytes&) = delete;
  SourceBytes& operator=(const SourceBytes&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

  // Whether the file was made shorter while it was read, so that some bytes read as 0 that were
  // not: the bytes are not the image's. Bytes held in memory never change.
  bool changed() const { return mapping_.changed(); }
  void clear() { *this = SourceBytes(); }

 private:
  std::vector<std::uint8_t> held_;
  SourceMapping mapping_;
  const std::uint8_t* data_ = nullptr;  // of held_ or of mapping_
  std::size_t size_ = 0;
};

inline SourceBytes& SourceBytes::operator=(SourceBytes&& other) noexcept {
  if (this == &other) return *this;
  held_ = std::move(other.held_);  // a vector keeps its buffer when moved
  mapping_ = std::move(other.mapping_);
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  other.held_.clear();
  return *this;
}

}  // namespace cfconv::io

/*
 * Serves byte ranges of an image from a list of held ranges, calling the reader only when no
 * single range covers a request. Requests are first cut at the file's length. Hold adds what it
 * reads to the list, while Copy returns its own vector and leaves the list alone.
 */
#include "source_file.h"

#include <algorithm>

namespace cfconv {

SourceFile::SourceFile(io::SourceBytes whole) : length_(whole.size()) {
  ranges_.push_back({0, std::move(whole)});
}

SourceFile::SourceFile(std::uint64_t length, io::SourceBytes head, RangeReader read)
    : length_(length), read_(std::move(read)) {
  ranges_.push_back({0, std::move(head)});
}

// Comparing size with what is left after offset, instead of adding the two, avoids overflow: with
// length 100, offset 90 and size 20 give 10.
std::uint64_t SourceFile::Clamp(std::uint64_t offset, std::uint64_t size) const {
  if (offset >= length_) return 0;
  return std::min(size, length_ - offset);
}

std::span<const std::uint8_t> SourceFile::Held(std::uint64_t offset, std::uint64_t size) const {
  size = Clamp(offset, size);
  for (const Range& range : ranges_) {
    // Each test guards the unsigned subtraction after it from wrapping. A request that spans two
    // adjacent ranges matches neither.
    if (offset >= range.offset && offset - range.offset <= range.bytes.size() &&
        size <= range.bytes.size() - (offset - range.offset))
      return std::span<const std::uint8_t>(range.bytes).subspan(offset - range.offset, size);
  }
  return {};
}

io::IoResult<std::span<const std::uint8_t>> SourceFile::Hold(std::uint64_t offset, std::uint64_t size) {
  size = Clamp(offset, size);
  if (size == 0) return std::span<const std::uint8_t>();
  if (auto held = Held(offset, size); held.size() == size) return held;
  if (!read_) return std::span<const std::uint8_t>();  // bytes in memory: the rest reads as 0
  auto bytes = read_(offset, static_cast<std::size_t>(size));
  if (!bytes) return Unexpected(bytes.error());
  // Fewer bytes than the file had at the open: it was made shorter meanwhile.
  if (bytes->size() < size) shortened_ = true;
  ranges_.push_back({offset, std::move(*bytes)});
  return std::span<const std::uint8_t>(ranges_.back().bytes);
}

io::IoResult<std::vector<std::uint8_t>> SourceFile::Copy(std::uint64_t offset, std::uint64_t size) const {
  size = Clamp(offset, size);
  // A size cut to 0 equals the empty span's size, so it returns here without a read.
  if (auto held = Held(offset, size); held.size() == size || !read_) return std::vector(held.begin(), held.end());
  auto bytes = read_(offset, static_cast<std::size_t>(size));
  if (!bytes) return Unexpected(bytes.error());
  const std::span<const std::uint8_t> read = *bytes;
  return std::vector(read.begin(), read.end());
}

bool SourceFile::changed() const {
  return shortened_ || std::any_of(ranges_.begin(), ranges_.end(), [](const Range& range) { return range.bytes.changed(); });
}

}  // namespace cfconv

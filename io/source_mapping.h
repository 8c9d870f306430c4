// A range of a source file mapped read-only instead of copied. A mapped file that another program
// makes shorter while it is read would end the process with SIGBUS on the pages past its new
// end; a guard catches those faults, puts zero pages there and marks the mapping as changed, so
// that the run can refuse instead of crashing. Any other SIGBUS goes on as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cfconv::io {

class SourceMapping {
 public:
  SourceMapping() = default;
  ~SourceMapping() { Reset(); }
  SourceMapping(SourceMapping&& other) noexcept;
  SourceMapping& operator=(SourceMapping&& other) noexcept;
  SourceMapping(const SourceMapping&) = delete;
  SourceMapping& operator=(const SourceMapping&) = delete;

  // Maps size bytes of the open file from the offset on (the first size bytes without one), its
  // pages read in at once, and puts the mapping under the guard. Not mapped (isMapped() false)
  // when size is 0, when the file system cannot map it, or when the guard has no room: the
  // caller reads the file instead.
  static SourceMapping Map(int descriptor, std::size_t size, std::uint64_t offset = 0);

  bool isMapped() const { return address_ != nullptr; }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(address_) + lead_; }
  std::size_t size() const { return length_ - lead_; }
  // Whether a read met a page past the file's end (the file was made shorter): from there on the
  // mapping reads as zeros.
  bool changed() const;

  // Takes the mapping from under the guard, then unmaps it.
  void Reset();

 private:
  void* address_ = nullptr;  // the first page of the mapping
  std::size_t length_ = 0;   // from address_
  std::size_t lead_ = 0;     // the bytes ahead of the range in the first page
  int slot_ = -1;  // the guard's entry for the mapping
};

// Installs the SIGBUS guard, once per process; a mapping installs it too. Whatever handled SIGBUS
// before (the default, or a handler such as a sanitizer's) still gets every fault that is not in a
// source mapping. Returns whether the guard is in place.
bool InstallSourceMappingGuard();

}  // namespace cfconv::io

// An open file descriptor with one owner, closed when the owner goes: no early return and no
// exception leaves a file open, nor the lock that an open file holds.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io_error.h"

namespace cfconv::io {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
  ~FileHandle() { Reset(); }
  FileHandle(FileHandle&& other) noexcept : descriptor_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return descriptor_; }
  bool isOpen() const { return descriptor_ >= 0; }

  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(descriptor_, -1); }

  // Closes the file (when one is open) and takes the new descriptor.
  void Reset(int descriptor = -1) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
  }

  // Closes the file and says whether close succeeded: for a file just written, where a late
  // write error (a full disk, a network file system) shows only here.
  IoResult<> Close() {
    if (descriptor_ < 0) return {};
    if (::close(std::exchange(descriptor_, -1)) != 0) return Unexpected(SystemError(errno));
    return {};
  }

 private:
  int descriptor_ = -1;
};

}  // namespace cfconv::io

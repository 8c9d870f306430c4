// A file's new content written as it is made, through the same destination handling as a
// conversion run's (symbolic links followed, the file's mode and owner kept, a device or a pipe
// written in place): the file holds its old content until Commit, and a writer dropped before
// then leaves it so, with no temporary file behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "file_access.h"
#include "io_error.h"

namespace cfconv::io {

class FileWriter {
 public:
  FileWriter(FileWriter&& other) noexcept = default;
  FileWriter& operator=(FileWriter&& other) noexcept = default;
  ~FileWriter();

  static IoResult<FileWriter> Open(const std::string& path, ReplaceOptions options = {});
  // The file held (an existing file locked) but nothing begun: the new content's temporary file,
  // or a device's or FIFO's open for writing, comes with the first Write or the Commit.
  static IoResult<FileWriter> Hold(const std::string& path, ReplaceOptions options = {});
  // Whether the file held is the one with this identity (an existing regular file).
  bool Holds(dev_t device, ino_t inode) const;
  IoResult<> Write(std::string_view bytes);
  // The new content takes the file's place; the writer is done after it, whatever the result.
  IoResult<> Commit();

 private:
  FileWriter() = default;
  IoResult<> Begin();
  bool begun_ = false;
  FileAccess files_;
  OpenDestination destination_;
};

// The file's content replaced by the bytes, whole or not at all.
IoResult<> ReplaceFile(const std::string& path, std::string_view bytes, ReplaceOptions options = {});

}  // namespace cfconv::io

// Files of a conversion run. The destination is held with an exclusive lock and the source with
// a shared one while they are open, so the same file cannot be both, and no run reads or writes a
// file while another run writes it; several runs may read one source at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "source_file.h"

namespace cfconv {

// An open source, and the lock held until it is closed. The open reads only the file's first
// kSourceHeadBytes, so that the header can be checked before a large file is read whole.
constexpr std::size_t kSourceHeadBytes = 52;  // the ELF32 header
struct OpenSource {
  SourceFile file;          // the first bytes after the open, every byte after readSource
  std::int64_t length = -1; // the file's length; -1: file already holds every byte
  std::string error;        // "" when the open succeeded
  int descriptor = -1;
};

// A destination held for the run. The file is not created until its content is written.
struct OpenDestination {
  std::string path;
  std::string error;  // "" when the destination can be written
  int descriptor = -1;  // the existing file, locked; -1 when it does not exist yet
};

// The file operations a run uses; front ends and tests may replace any of them.
struct FileAccess {
  std::function<OpenSource(const std::string& path)> openSource;
  // Reads the rest of an open source, so that its file holds every byte; "" or what went wrong.
  std::function<std::string(OpenSource& source)> readSource;
  std::function<OpenDestination(const std::string& path)> openDestination;
  // Replaces the destination's content by the bytes; returns "" or what went wrong. A failed
  // write leaves the old content in place.
  std::function<std::string(OpenDestination& destination, std::string_view bytes)> writeDestination;
  std::function<void(OpenSource&)> closeSource;
  std::function<void(OpenDestination&)> closeDestination;
};

// The operating system's files.
FileAccess SystemFileAccess();

}  // namespace cfconv

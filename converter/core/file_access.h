// Files of a conversion run. The destination is held with an exclusive lock and the source with
// a shared one while they are open, so the same file cannot be both, and no run reads or writes a
// file while another run writes it; several runs may read one source at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "file_handle.h"
#include "file_replace.h"
#include "source_file.h"

namespace cfconv {

// An open source, and the file, locked until it is closed. The open reads only the file's first
// kSourceHeadBytes, so that the header can be checked before a large file is read whole.
constexpr std::size_t kSourceHeadBytes = 52;  // the ELF32 header
struct OpenSource {
  SourceFile file;           // the first bytes after the open, every byte after readSource
  std::int64_t length = -1;  // the file's length; -1: file already holds every byte
  std::string error;         // "" when the open succeeded
  FileHandle handle;
};

// A destination held for the run. The file is not created until its content is written.
struct OpenDestination {
  std::string path;    // as chosen
  std::string target;  // the file written: path with its symbolic links followed
  std::string error;   // "" when the destination can be written
  FileHandle existing;  // the existing file, locked; not open when it does not exist yet
  PendingReplace write;  // the new content while it is being written
};

// The file operations a run uses; front ends and tests may replace any of them. The new content
// of a destination is written in steps: begin, any number of chunks, commit. A destination closed
// (or dropped) before its commit keeps its old content, and no temporary file stays behind.
struct FileAccess {
  std::function<OpenSource(const std::string& path)> openSource;
  // Reads the rest of an open source, so that its file holds every byte; "" or what went wrong.
  std::function<std::string(OpenSource& source)> readSource;
  std::function<OpenDestination(const std::string& path)> openDestination;
  // Each returns "" or what went wrong; after a failure the old content is in place.
  std::function<std::string(OpenDestination& destination)> beginWrite;
  std::function<std::string(OpenDestination& destination, std::string_view bytes)> writeChunk;
  std::function<std::string(OpenDestination& destination)> commitWrite;
  std::function<void(OpenSource&)> closeSource;
  std::function<void(OpenDestination&)> closeDestination;
};

// The operating system's files; options say how a destination is replaced.
FileAccess SystemFileAccess(ReplaceOptions options = {});

// Replaces the destination's content by the bytes in one go: begin, one chunk, commit. Returns ""
// or what went wrong; a failed write leaves the old content in place.
std::string WriteDestination(const FileAccess& files, OpenDestination& destination, std::string_view bytes);

}  // namespace cfconv

// Files of a conversion run. The destination is held with an exclusive lock and the source with
// a shared one while they are open, so the same file cannot be both, and no run reads or writes a
// file while another run writes it; several runs may read one source at once.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "file_handle.h"
#include "file_replace.h"
#include "io_error.h"
#include "source_bytes.h"

namespace cfconv::io {

// An open source, and the file, locked until it is closed. The open reads only the file's first
// kSourceHeadBytes, so that the header can be checked before anything else is read; the reader
// then reads the ranges the header names.
constexpr std::size_t kSourceHeadBytes = 52;  // the ELF32 header

// What tells that a file was written: its size, and its modification and change times.
struct FileStamp {
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const;
};
FileStamp StampOf(const struct stat& info);

struct OpenSource {
  SourceBytes bytes;         // the first bytes of the file, or all of them
  std::int64_t length = -1;  // the file's length; -1: bytes holds every byte already
  FileHandle handle;
  FileStamp stamp;  // the file's as it was opened
};

// A destination held for the run. The file is not created until its content is written. A
// device or a FIFO is written as it stands, never replaced: it is opened when the content is
// ready (a FIFO's reader may come later), and written blocking, every byte.
struct OpenDestination {
  std::string path;    // as chosen
  std::string target;  // the file written: path with its symbolic links followed
  FileHandle existing;  // the existing file, locked; not open when it does not exist yet
  bool inPlace = false;  // a device or a FIFO
  PendingReplace write;  // the new content while it is being written
};

// The file operations a run uses; front ends and tests may replace any of them. The new content
// of a destination is written in steps: begin, any number of chunks, commit. A destination closed
// (or dropped) before its commit keeps its old content, and no temporary file stays behind.
struct FileAccess {
  std::function<IoResult<OpenSource>(const std::string& path)> openSource;
  // Reads [offset, offset + size) of an open source's file, or as much of it as the file holds
  // there: mapped when the range is large, read otherwise. It may be called from any thread.
  std::function<IoResult<SourceBytes>(const OpenSource& source, std::uint64_t offset, std::size_t size)> readRange;
  // Whether the source is as it was opened (its stamp): a file written while it was read gives
  // bytes it never held, though it ends as long as it began. Sources with no file always are.
  std::function<IoResult<>(const OpenSource& source)> confirmSource;
  std::function<IoResult<OpenDestination>(const std::string& path)> openDestination;
  // After a failure of any of these the old content is in place.
  std::function<IoResult<>(OpenDestination& destination)> beginWrite;
  std::function<IoResult<>(OpenDestination& destination, std::string_view bytes)> writeChunk;
  std::function<IoResult<>(OpenDestination& destination)> commitWrite;
  std::function<void(OpenSource&)> closeSource;
  std::function<void(OpenDestination&)> closeDestination;
};

// The operating system's files; options say how a destination is replaced.
FileAccess SystemFileAccess(ReplaceOptions options = {});

}  // namespace cfconv::io

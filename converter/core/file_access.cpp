#include "file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace cfconv {

namespace {

// Images of 2 GiB or more are beyond the 32-bit offsets of an ELF32 file.
constexpr off_t kMaxSourceSize = off_t{1} << 31;

std::string ErrorText(int error) { return std::strerror(error); }

// Locks that fail at once when another open of the file holds a conflicting one. Sources are
// locked shared, so that parallel conversions of one image work; a destination is locked
// exclusively, so no run reads or writes a file that another run is writing.
bool LockExclusive(int descriptor) { return flock(descriptor, LOCK_EX | LOCK_NB) == 0; }
bool LockShared(int descriptor) { return flock(descriptor, LOCK_SH | LOCK_NB) == 0; }

const char* kInUse = "it is in use (being written by another program, or the destination of this run)";

// Reads the source from offset 0 until it holds the given number of bytes, or fewer when the
// file shrank while being read.
std::string ReadSourceBytes(int descriptor, SourceFile& file, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  std::string error;
  while (got < count) {
    ssize_t n = pread(descriptor, bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ErrorText(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  file.bytes = std::move(bytes);
  return error;
}

// The whole source: mapped, when its file system can map it (no copy, and its pages only read
// in); read otherwise.
std::string ReadWholeSource(int descriptor, SourceFile& file, std::size_t count) {
  SourceMapping mapping = SourceMapping::Map(descriptor, count);
  if (!mapping.isMapped()) return ReadSourceBytes(descriptor, file, count);
  file.bytes = SourceBytes(std::move(mapping));
  return "";
}

OpenSource OpenSourceFile(const std::string& path) {
  OpenSource source;
  // Non-blocking, so that a named pipe cannot hold the run up; it is refused below.
  FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) {
    source.error = ErrorText(errno);
    return source;
  }
  const int fd = file.get();
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    source.error = ErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    source.error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
  } else if (info.st_size >= kMaxSourceSize) {
    source.error = "it is 2 GiB or larger, beyond what an ELF32 image can address";
  } else if (!LockShared(fd)) {
    source.error = kInUse;
  } else {
    source.length = info.st_size;
    source.error = ReadSourceBytes(fd, source.file, std::min<std::size_t>(kSourceHeadBytes, info.st_size));
  }
  if (!source.error.empty()) {
    source.file.bytes.clear();
    return source;
  }
  source.handle = std::move(file);
  return source;
}

OpenDestination OpenDestinationFile(const std::string& path) {
  OpenDestination destination;
  destination.path = path;
  // A link, dangling or not, has the file it points to written.
  destination.target = FollowLinks(path, destination.error);
  if (!destination.error.empty()) return destination;
  struct stat info {};
  if (stat(destination.target.c_str(), &info) != 0) {
    // A destination that does not exist yet is made when the listing is written.
    if (errno != ENOENT) destination.error = ErrorText(errno);
    return destination;
  }
  if (S_ISDIR(info.st_mode)) {
    destination.error = "it is a folder";
    return destination;
  }
  // Write access is checked on the file itself, so that a read-only file stays as it is.
  FileHandle file(open(destination.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) {
    destination.error = ErrorText(errno);
    return destination;
  }
  if (S_ISREG(info.st_mode) && !LockExclusive(file.get())) {
    destination.error = kInUse;
    return destination;
  }
  destination.existing = std::move(file);
  return destination;
}

}  // namespace

FileAccess SystemFileAccess(ReplaceOptions options) {
  FileAccess files;
  files.openSource = OpenSourceFile;
  files.readSource = [](OpenSource& source) -> std::string {
    if (source.length < 0 || !source.handle.isOpen()) return "";
    std::string error = ReadWholeSource(source.handle.get(), source.file, static_cast<std::size_t>(source.length));
    source.length = -1;
    return error;
  };
  files.openDestination = OpenDestinationFile;
  files.beginWrite = [options](OpenDestination& destination) {
    if (!destination.error.empty()) return destination.error;
    return BeginReplace(destination.target, destination.existing.get(), options, destination.write);
  };
  files.writeChunk = [](OpenDestination& destination, std::string_view bytes) {
    return WriteReplace(destination.write, bytes);
  };
  files.commitWrite = [](OpenDestination& destination) { return CommitReplace(destination.write); };
  files.closeSource = [](OpenSource& source) { source.handle.Reset(); };
  files.closeDestination = [](OpenDestination& destination) {
    destination.write = PendingReplace{};
    destination.existing.Reset();
  };
  return files;
}

std::string WriteDestination(const FileAccess& files, OpenDestination& destination, std::string_view bytes) {
  std::string error = files.beginWrite(destination);
  if (error.empty()) error = files.writeChunk(destination, bytes);
  if (error.empty()) error = files.commitWrite(destination);
  if (!error.empty()) destination.write = PendingReplace{};
  return error;
}

}  // namespace cfconv

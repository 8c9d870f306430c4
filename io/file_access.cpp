#include "file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace cfconv::io {

namespace {

// Images of 2 GiB or more are beyond the 32-bit offsets of an ELF32 file.
constexpr off_t kMaxSourceSize = off_t{1} << 31;

// Locks that fail at once when another open of the file holds a conflicting one. Sources are
// locked shared, so that parallel conversions of one image work; a destination is locked
// exclusively, so no run reads or writes a file that another run is writing.
bool LockExclusive(int descriptor) { return flock(descriptor, LOCK_EX | LOCK_NB) == 0; }
bool LockShared(int descriptor) { return flock(descriptor, LOCK_SH | LOCK_NB) == 0; }

const char* kInUse = "it is in use (being written by another program, or the destination of this run)";

// Reads count bytes of the source from the offset on, or fewer when the file ends before them
// (it may have been made shorter meanwhile).
IoResult<SourceBytes> ReadSourceBytes(int descriptor, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = pread(descriptor, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(SystemError(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return SourceBytes(std::move(bytes));
}

// From this size on a range is mapped, not copied: no copy, and its pages only read in.
constexpr std::size_t kMapFromBytes = std::size_t{64} << 10;

// A range of the source: mapped when it is large and its file system can map it; read otherwise.
IoResult<SourceBytes> ReadSourceRange(int descriptor, std::uint64_t offset, std::size_t count) {
  if (count >= kMapFromBytes) {
    SourceMapping mapping = SourceMapping::Map(descriptor, count, offset);
    if (mapping.isMapped()) return SourceBytes(std::move(mapping));
  }
  return ReadSourceBytes(descriptor, offset, count);
}

// Why the open file cannot be a source, or nothing when it can.
IoResult<> CheckSourceFile(int descriptor, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return Unexpected(IoError{"it is a folder"});
  if (!S_ISREG(info.st_mode)) return Unexpected(IoError{"it is not a regular file"});
  if (info.st_size >= kMaxSourceSize)
    return Unexpected(IoError{"it is 2 GiB or larger, beyond what an ELF32 image can address"});
  if (!LockShared(descriptor)) return Unexpected(IoError{kInUse});
  return {};
}

IoResult<OpenSource> OpenSourceFile(const std::string& path) {
  // Non-blocking, so that a named pipe cannot hold the run up; it is refused below.
  FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) return Unexpected(SystemError(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return Unexpected(SystemError(errno));
  if (auto fit = CheckSourceFile(file.get(), info); !fit) return Unexpected(fit.error());
  auto head = ReadSourceBytes(file.get(), 0, std::min<std::size_t>(kSourceHeadBytes, info.st_size));
  if (!head) return Unexpected(head.error());
  OpenSource source;
  source.bytes = std::move(*head);
  source.length = info.st_size;
  source.handle = std::move(file);
  source.stamp = StampOf(info);
  return source;
}

IoResult<OpenDestination> OpenDestinationFile(const std::string& path) {
  OpenDestination destination;
  destination.path = path;
  // A link, dangling or not, has the file it points to written.
  auto target = FollowLinks(path);
  if (!target) return Unexpected(target.error());
  destination.target = std::move(*target);
  struct stat info {};
  if (stat(destination.target.c_str(), &info) != 0) {
    // A destination that does not exist yet is made when the listing is written.
    if (errno != ENOENT) return Unexpected(SystemError(errno));
    return destination;
  }
  if (S_ISDIR(info.st_mode)) return Unexpected(IoError{"it is a folder"});
  if (!S_ISREG(info.st_mode)) {
    destination.inPlace = true;
    return destination;
  }
  // Write access is checked on the file itself, so that a read-only file stays as it is.
  FileHandle file(open(destination.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) return Unexpected(SystemError(errno));
  if (!LockExclusive(file.get())) return Unexpected(IoError{kInUse});
  destination.existing = std::move(file);
  return destination;
}

// Opens a device or a FIFO for its content, blocking: a FIFO waits here for its reader.
IoResult<> OpenInPlace(OpenDestination& destination) {
  FileHandle file(open(destination.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) return Unexpected(SystemError(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return Unexpected(SystemError(errno));
  // A regular file put in its place meanwhile would be overwritten only in part.
  if (S_ISREG(info.st_mode)) return Unexpected(IoError{"it was replaced by another program while the listing was made"});
  destination.existing = std::move(file);
  return {};
}

IoResult<> ConfirmSource(const OpenSource& source) {
  if (!source.handle.isOpen()) return {};
  struct stat info {};
  if (fstat(source.handle.get(), &info) != 0) return Unexpected(SystemError(errno));
  if (!(StampOf(info) == source.stamp))
    return Unexpected(IoError{"it changed while it was read (written by another program)"});
  return {};
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return size == other.size && same(modified, other.modified) && same(changed, other.changed);
}

FileStamp StampOf(const struct stat& info) { return FileStamp{info.st_size, info.st_mtim, info.st_ctim}; }

FileAccess SystemFileAccess(ReplaceOptions options) {
  FileAccess files;
  files.openSource = OpenSourceFile;
  files.readRange = [](const OpenSource& source, std::uint64_t offset, std::size_t size) -> IoResult<SourceBytes> {
    if (!source.handle.isOpen()) return SourceBytes();
    return ReadSourceRange(source.handle.get(), offset, size);
  };
  files.confirmSource = ConfirmSource;
  files.openDestination = OpenDestinationFile;
  files.beginWrite = [options](OpenDestination& destination) -> IoResult<> {
    if (destination.inPlace && !destination.existing.isOpen()) {
      if (auto opened = OpenInPlace(destination); !opened) return opened;
    }
    auto replace = BeginReplace(destination.target, destination.existing.get(), options);
    if (!replace) return Unexpected(replace.error());
    destination.write = std::move(*replace);
    return {};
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

}  // namespace cfconv::io

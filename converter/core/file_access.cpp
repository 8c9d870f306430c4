#include "file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

bool WriteAll(int descriptor, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = ErrorText(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Directory(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FilePart(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the source from offset 0 until its file holds the given number of bytes, or fewer when
// the file shrank while being read.
std::string ReadSourceBytes(OpenSource& source, std::size_t count) {
  std::vector<std::uint8_t>& bytes = source.file.bytes;
  std::size_t got = bytes.size();
  bytes.resize(count);
  while (got < count) {
    ssize_t n = pread(source.descriptor, bytes.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.resize(got);
      return ErrorText(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return "";
}

OpenSource OpenSourceFile(const std::string& path) {
  OpenSource source;
  // Non-blocking, so that a named pipe cannot hold the run up; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    source.error = ErrorText(errno);
    return source;
  }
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
    source.descriptor = fd;
    source.error = ReadSourceBytes(source, std::min<std::size_t>(kSourceHeadBytes, info.st_size));
    source.descriptor = -1;
  }
  if (!source.error.empty()) {
    close(fd);
    source.file.bytes.clear();
    return source;
  }
  source.descriptor = fd;
  return source;
}

OpenDestination OpenDestinationFile(const std::string& path) {
  OpenDestination destination;
  destination.path = path;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // A destination that does not exist yet is made when the listing is written.
    if (errno != ENOENT) destination.error = ErrorText(errno);
    return destination;
  }
  if (S_ISDIR(info.st_mode)) {
    destination.error = "it is a folder";
    return destination;
  }
  // Write access is checked on the file itself, so that a read-only file stays as it is.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    destination.error = ErrorText(errno);
    return destination;
  }
  if (S_ISREG(info.st_mode) && !LockExclusive(fd)) {
    close(fd);
    destination.error = kInUse;
    return destination;
  }
  destination.descriptor = fd;
  return destination;
}

// The bytes go to a new file beside the destination, which then takes the destination's name:
// a failed write leaves the old content whole.
std::string ReplaceFileContent(const std::string& path, int existing, std::string_view bytes) {
  std::string target = path;
  mode_t mode;
  if (existing >= 0) {
    struct stat info {};
    if (fstat(existing, &info) != 0) return ErrorText(errno);
    if (!S_ISREG(info.st_mode)) {  // a device or pipe takes the bytes as they come
      std::string error;
      return WriteAll(existing, bytes, error) ? "" : error;
    }
    mode = info.st_mode & 07777;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;  // keep a link a link
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string temporary = Directory(target) + "/." + FilePart(target) + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return ErrorText(errno);
  std::string error;
  bool ok = WriteAll(fd, bytes, error);
  if (ok && fchmod(fd, mode) != 0) {
    error = ErrorText(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    error = ErrorText(errno);
    ok = false;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    error = ErrorText(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok ? "" : error;
}

}  // namespace

FileAccess SystemFileAccess() {
  FileAccess files;
  files.openSource = OpenSourceFile;
  files.readSource = [](OpenSource& source) -> std::string {
    if (source.length < 0 || source.descriptor < 0) return "";
    std::string error = ReadSourceBytes(source, static_cast<std::size_t>(source.length));
    source.length = -1;
    return error;
  };
  files.openDestination = OpenDestinationFile;
  files.writeDestination = [](OpenDestination& destination, std::string_view bytes) {
    if (!destination.error.empty()) return destination.error;
    return ReplaceFileContent(destination.path, destination.descriptor, bytes);
  };
  files.closeSource = [](OpenSource& source) {
    if (source.descriptor >= 0) close(source.descriptor);
    source.descriptor = -1;
  };
  files.closeDestination = [](OpenDestination& destination) {
    if (destination.descriptor >= 0) close(destination.descriptor);
    destination.descriptor = -1;
  };
  return files;
}

}  // namespace cfconv

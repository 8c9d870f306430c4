/*
 * Reads a whole regular file into a string: open, check type and size on the open descriptor,
 * read, close. Failures after the open are gathered in error, so that one close serves every path.
 */
#include "listing/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace cfsim {

SimResult<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes, const std::string& tooLarge) {
  // Non-blocking, so that a named pipe with no writer cannot hold the run up; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(std::string("cannot open it: ") + std::strerror(errno));
  std::string content;
  std::string* text = &content;
  struct stat info {};
  std::string error;
  // Asking the descriptor rather than the path makes the checks apply to the very file that is
  // read.
  if (fstat(fd, &info) != 0) {
    error = std::string("cannot read it: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    error = tooLarge;
  } else {
    text->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // read may deliver less than asked for, so the loop goes on from got; a signal's interruption
    // is simply retried.
    while (got < text->size()) {
      const ssize_t n = read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("cannot read it: ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;  // the file shrank while being read
      got += static_cast<std::size_t>(n);
    }
    text->resize(got);
  }
  close(fd);
  if (!error.empty()) return Failure(std::move(error));
  return content;
}

}  // namespace cfsim

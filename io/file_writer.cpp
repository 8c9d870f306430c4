/*
 * Takes one destination through the calls that SystemFileAccess supplies: open, begin, write
 * chunks, commit, close. Hold stops after opening and Open also begins; Write and Commit begin by
 * themselves if that is still to do. An early return on an error leaves closing to the destructor.
 */
#include "file_writer.h"

#include <sys/stat.h>

#include <utility>

namespace cfconv::io {

FileWriter::~FileWriter() {
  if (files_.closeDestination) files_.closeDestination(destination_);
}

IoResult<FileWriter> FileWriter::Hold(const std::string& path, ReplaceOptions options) {
  FileWriter writer;
  writer.files_ = SystemFileAccess(options);
  auto destination = writer.files_.openDestination(path);
  if (!destination) return Unexpected(destination.error());
  writer.destination_ = std::move(*destination);
  return writer;
}

IoResult<FileWriter> FileWriter::Open(const std::string& path, ReplaceOptions options) {
  auto writer = Hold(path, std::move(options));
  if (!writer) return writer;
  if (auto begun = writer->Begin(); !begun) return Unexpected(begun.error());
  return writer;
}

bool FileWriter::Holds(dev_t device, ino_t inode) const {
  struct stat info {};
  // Asks the open descriptor, not the path, so a rename since then does not change the answer.
  return destination_.existing.isOpen() && fstat(destination_.existing.get(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_dev == device && info.st_ino == inode;
}

IoResult<> FileWriter::Begin() {
  if (begun_) return {};
  // Set ahead of the call, so that beginWrite runs at most once, even when it fails.
  begun_ = true;
  return files_.beginWrite(destination_);
}

IoResult<> FileWriter::Write(std::string_view bytes) {
  if (auto begun = Begin(); !begun) return begun;
  return files_.writeChunk(destination_, bytes);
}

IoResult<> FileWriter::Commit() {
  // After Hold with no Write, the replace begins here, with zero bytes as the new content.
  if (auto begun = Begin(); !begun) {
    files_.closeDestination(destination_);
    return begun;
  }
  IoResult<> committed = files_.commitWrite(destination_);
  files_.closeDestination(destination_);
  return committed;
}

IoResult<> ReplaceFile(const std::string& path, std::string_view bytes, ReplaceOptions options) {
  auto writer = FileWriter::Open(path, options);
  if (!writer) return Unexpected(writer.error());
  if (auto written = writer->Write(bytes); !written) return written;
  return writer->Commit();
}

}  // namespace cfconv::io

/*
 * Takes one destination through open, begin, chunks and commit with the system's file operations;
 * an early return leaves closing to the destructor, which drops uncommitted content.
 */
#include "file_writer.h"

#include <utility>

namespace cfconv::io {

FileWriter::~FileWriter() {
  // Calling an empty std::function would throw, here out of a destructor.
  if (files_.closeDestination) files_.closeDestination(destination_);
}

IoResult<FileWriter> FileWriter::Open(const std::string& path, ReplaceOptions options) {
  FileWriter writer;
  writer.files_ = SystemFileAccess(options);
  auto destination = writer.files_.openDestination(path);
  if (!destination) return Unexpected(destination.error());
  writer.destination_ = std::move(*destination);
  if (auto begun = writer.files_.beginWrite(writer.destination_); !begun) return Unexpected(begun.error());
  return writer;
}

IoResult<> FileWriter::Write(std::string_view bytes) { return files_.writeChunk(destination_, bytes); }

IoResult<> FileWriter::Commit() {
  IoResult<> committed = files_.commitWrite(destination_);
  // Closed whether or not the commit succeeded, so the result is kept first.
  files_.closeDestination(destination_);
  return committed;
}

IoResult<> ReplaceFile(const std::string& path, std::string_view bytes, ReplaceOptions options) {
  auto writer = FileWriter::Open(path, options);
  if (!writer) return Unexpected(writer.error());
  // On this return the writer is destroyed uncommitted, which closes the destination.
  if (auto written = writer->Write(bytes); !written) return written;
  return writer->Commit();
}

}  // namespace cfconv::io

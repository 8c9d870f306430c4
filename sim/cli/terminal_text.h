// What cfsim writes to a terminal: names, file names and words come from the listing and the
// command line as they stand, and a control character among them (an escape sequence that
// retitles the terminal or clears it) must reach the terminal as text. cfsim's own text uses
// none but the line feed.
#pragma once

#include <ostream>
#include <streambuf>

namespace cfsim {

// A stream buffer that passes every byte on to another, each control character but the line
// feed (bytes below 0x20, and 0x7F) written as \xHH, as cfconv-cli shows them. It gathers what
// is written and escapes it a buffer at a time: the report is written in thousands of small
// pieces.
class ControlEscapingBuffer : public std::streambuf {
 public:
  explicit ControlEscapingBuffer(std::streambuf* out);
  ~ControlEscapingBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool PassOn();  // the gathered bytes, escaped, to out_; false when out_ took less
  std::streambuf* out_;
  char buffer_[4096];
};

// Puts the escaping in front of the stream's buffer for the life of this object.
class EscapedControls {
 public:
  explicit EscapedControls(std::ostream& stream);
  ~EscapedControls();
  EscapedControls(const EscapedControls&) = delete;
  EscapedControls& operator=(const EscapedControls&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* original_;
  ControlEscapingBuffer escaping_;
};

}  // namespace cfsim

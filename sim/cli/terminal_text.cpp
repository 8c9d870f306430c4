#include "cli/terminal_text.h"

#include <cstdint>
#include <cstring>

namespace cfsim {

namespace {

bool IsControl(unsigned char byte) { return (byte < 0x20 && byte != '\n') || byte == 0x7F; }

// Whether any of eight bytes is below 0x20 or is 0x7F (a line feed counts here too): the test of
// "a byte less than n" on a whole word, which a byte of 0x80 or more never sets off. The report
// runs to megabytes, so plain text is passed over eight bytes at a time.
bool MayHoldControl(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t del = word ^ (kOnes * 0x7F);
  const std::uint64_t isDel = (del - kOnes) & ~del & kHighs;
  return (below | isDel) != 0;
}

// The length of the run of plain text at the start of s.
std::streamsize PlainRun(const char* s, std::streamsize n) {
  std::streamsize run = 0;
  while (run + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + run, 8);
    if (MayHoldControl(word)) break;
    run += 8;
  }
  while (run < n && !IsControl(static_cast<unsigned char>(s[run]))) ++run;
  return run;
}

}  // namespace

ControlEscapingBuffer::ControlEscapingBuffer(std::streambuf* out) : out_(out) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

ControlEscapingBuffer::~ControlEscapingBuffer() { PassOn(); }

bool ControlEscapingBuffer::PassOn() {
  const char* s = pbase();
  const std::streamsize n = pptr() - pbase();
  setp(buffer_, buffer_ + sizeof buffer_);
  static const char kHex[] = "0123456789ABCDEF";
  for (std::streamsize done = 0; done < n;) {
    // Runs of plain text go on whole; only a control character is written on its own.
    const std::streamsize run = PlainRun(s + done, n - done);
    if (run > 0 && out_->sputn(s + done, run) != run) return false;
    done += run;
    if (done < n) {
      const auto byte = static_cast<unsigned char>(s[done++]);
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      if (out_->sputn(escaped, 4) != 4) return false;
    }
  }
  return true;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type c) {
  if (!PassOn()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ControlEscapingBuffer::sync() { return PassOn() && out_->pubsync() == 0 ? 0 : -1; }

EscapedControls::EscapedControls(std::ostream& stream)
    : stream_(stream), original_(stream.rdbuf()), escaping_(original_) {
  stream_.rdbuf(&escaping_);
}

EscapedControls::~EscapedControls() {
  stream_.flush();
  stream_.rdbuf(original_);
}

}  // namespace cfsim

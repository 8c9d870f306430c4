#include "cli/terminal_text.h"

namespace cfsim {

bool ControlEscapingBuffer::Put(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 0x20 && byte != 0x7F) || c == '\n') return out_->sputc(c) != traits_type::eof();
  static const char kHex[] = "0123456789ABCDEF";
  const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  return out_->sputn(escaped, 4) == 4;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return Put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize ControlEscapingBuffer::xsputn(const char* s, std::streamsize n) {
  // Runs of plain text go on whole; only a control character is written on its own.
  std::streamsize done = 0;
  while (done < n) {
    std::streamsize run = 0;
    while (done + run < n) {
      const auto byte = static_cast<unsigned char>(s[done + run]);
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F) break;
      ++run;
    }
    if (run > 0) {
      const std::streamsize put = out_->sputn(s + done, run);
      done += put;
      if (put < run) return done;
    }
    if (done < n) {
      if (!Put(s[done])) return done;
      ++done;
    }
  }
  return done;
}

int ControlEscapingBuffer::sync() { return out_->pubsync(); }

EscapedControls::EscapedControls(std::ostream& stream)
    : stream_(stream), original_(stream.rdbuf()), escaping_(original_) {
  stream_.rdbuf(&escaping_);
}

EscapedControls::~EscapedControls() {
  stream_.flush();
  stream_.rdbuf(original_);
}

}  // namespace cfsim

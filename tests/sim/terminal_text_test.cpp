// What cfsim writes to a terminal: control characters from names and words shown as \xHH.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cfsim {
namespace {

// The escaping byte by byte, as the stream buffer must give it however it reads the bytes.
std::string Escaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ControlEscapingBuffer, EscapesEveryControlCharacterWhereverItStands) {
  const std::string plain = "block f\xC3\xA9 at 0x9D030000: 0123456789abcdef";  // UTF-8 passes as it is
  for (unsigned byte : {0x00u, 0x07u, 0x09u, 0x0Au, 0x0Du, 0x1Bu, 0x1Fu, 0x20u, 0x7Eu, 0x7Fu, 0x80u, 0x9Bu, 0xFFu}) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain;
      text.insert(at, 1, static_cast<char>(byte));
      std::ostringstream out;
      {
        EscapedControls escaped(out);
        out << text;
        out.put(static_cast<char>(byte));  // one character alone, too
      }
      EXPECT_EQ(out.str(), Escaped(text + static_cast<char>(byte))) << byte << " at " << at;
    }
  }
}

}  // namespace
}  // namespace cfsim

#include "text_encoding.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace cfconv {

void AppendLatin1Char(std::string& out, std::uint8_t byte) {
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

namespace {

// Unicode code points of the Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page
// leaves undefined map to the C1 controls of the same code, as Windows itself maps them.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The bytes that would break a line of the listing or of a message.
bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

char EncodeCodePoint(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: any byte with its top bit set is outside ASCII.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    if (chunk & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

std::string ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t ascii = i;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    out.append(utf8.substr(i, ascii - i));
    i = ascii;
    if (i == utf8.size()) break;
    auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    bool valid = extra > 0 && i + extra < utf8.size();
    char32_t c = valid ? lead & (0x3F >> extra) : 0;
    for (int k = 1; valid && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {  // a stray byte of broken UTF-8 is one unrepresentable character
      out += '?';
      ++i;
      continue;
    }
    out += EncodeCodePoint(c);
    i += extra + 1;
  }
  return out;
}

std::optional<std::uint8_t> FindControlCharacter(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (IsControl(byte)) return byte;
  }
  return std::nullopt;
}

namespace {

void AppendEscaped(std::string& out, std::uint8_t byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  out += escaped;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  if (!FindControlCharacter(text)) return std::string(text);
  std::string shown;
  shown.reserve(text.size() + 8);
  for (char c : text) {
    if (IsControl(static_cast<std::uint8_t>(c)))
      AppendEscaped(shown, static_cast<std::uint8_t>(c));
    else
      shown += c;
  }
  return shown;
}

std::string ShowName(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    bool continuation = (byte & 0xC0) == 0x80;
    if (!continuation && characters++ == kShown) return shown + "...";
    if (IsControl(byte)) {
      AppendEscaped(shown, byte);
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace cfconv

// Conversions between the converter's Unicode text (UTF-8) and the byte forms it meets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cfconv {

// The character whose code is the byte's value, as UTF-8.
void AppendLatin1Char(std::string& out, std::uint8_t byte);
bool IsAscii(std::string_view text);
// UTF-8 text in the ANSI code page (Windows-1252); a character it lacks becomes "?".
std::string ToWindows1252(std::string_view utf8);

}  // namespace cfconv

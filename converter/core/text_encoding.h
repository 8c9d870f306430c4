// Conversions between the converter's Unicode text (UTF-8) and the byte forms it meets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cfconv {

// The character whose code is the byte's value, as UTF-8.
void AppendLatin1Char(std::string& out, std::uint8_t byte);
bool IsAscii(std::string_view text);
// UTF-8 text in the ANSI code page (Windows-1252); a character it lacks becomes "?".
std::string ToWindows1252(std::string_view utf8);

// The first byte 0x00-0x1F or 0x7F of a text, or nothing: the bytes that would break a line of
// the listing (the bytes from 0x80 up are characters and stay as they are).
std::optional<std::uint8_t> FindControlCharacter(std::string_view text);
// A name as every message shows it: each control byte as \xNN, so that no name can break a
// line, forge one or drive a terminal. Text without control bytes stays as it is.
std::string EscapeControls(std::string_view text);
// The same, cut to about 40 characters with "...": for a name that is refused.
std::string ShowName(std::string_view text);

}  // namespace cfconv

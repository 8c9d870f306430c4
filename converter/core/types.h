// Shared records of the converter: words and addresses as text, the settings record,
// the function table, the image summary and the line sink the converter reports to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cfconv {

// Every text inside the converter is Unicode, held as UTF-8.

// Exactly eight characters 0-9 and A-F, most significant digit first.
using HexWord = std::string;

// The text of one conversion run: CRLF between lines, one CRLF after the last line.
using Listing = std::string;

// "Merge" passes 1 and "Join" 0; every value other than 1 runs as Join.
enum class ConversionMode : int { Join = 0, Merge = 1 };
inline bool IsMerge(ConversionMode mode) { return static_cast<int>(mode) == 1; }

// The converter's one settings record.
struct ConverterState {
  std::string sourcePath;
  std::string destinationPath;
  std::string baseName;
  const std::string indent = "    ";
};

struct FunctionRow {
  HexWord address;
  std::string name;
};

// Found functions in symbol-table order. It starts with 101 empty rows; a run overwrites rows
// from 0 and appends rows when an image has more functions than that.
struct FunctionTable {
  static constexpr std::size_t kRows = 101;
  std::vector<FunctionRow> rows = std::vector<FunctionRow>(kRows);
};

struct ImageSummary {
  HexWord textAddress = "00000000";
  std::uint32_t textOffset = 0;
  std::uint32_t textSize = 0;
  std::size_t functionCount = 0;
  HexWord mainAddress;  // "" when no accepted symbol is named "main"
};

// The sink for progress lines. Any front end supplies the two operations.
struct LogView {
  std::function<void()> clear;
  std::function<void(std::string_view line)> appendLine;
  // False when nothing reads the lines (the CLI without --log): the many lines of a large image
  // (a function's, a listing line's, a finding's) are then not made. The few others still come.
  bool wanted = true;
};

// A local date and time as the clock seam gives it.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

}  // namespace cfconv

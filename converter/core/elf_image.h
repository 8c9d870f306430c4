// The ELF image reader: the first ".text" section, the global functions and main.
#pragma once

#include <optional>
#include <string>

#include "source_file.h"
#include "types.h"

namespace cfconv {

// Names longer than this are cut there, so that no image makes the output grow without bound.
constexpr std::size_t kMaxNameLength = 4096;

// Reads the image from offset 0, fills the table and logs the function list.
ImageSummary ReadImage(SourceFile& source, std::int64_t sourceLength, const std::string& indent,
                       FunctionTable& table, const LogView& log);

// Why the bytes are not an ELF32 little-endian image, or nothing when they are one.
std::optional<std::string> CheckElfIdentification(const SourceFile& source);

}  // namespace cfconv

// Reads a linked test image into the check's input, straight from the ELF records, so the
// check can be tested apart from the converter's own reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "cfunction_check.h"
#include "types.h"

namespace cfconv::testing {

struct CheckImage {
  std::vector<std::uint8_t> bytes;
  CheckInput input;  // input.text points into bytes
};

// nullopt when the file is not an ELF32 image with a ".text" section and a symbol table.
std::optional<CheckImage> LoadCheckImage(const std::filesystem::path& path, ConversionMode mode);

}  // namespace cfconv::testing

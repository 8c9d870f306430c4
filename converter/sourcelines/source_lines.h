// The C lines of the converter's findings, from the image's DWARF records: what the CLI and the
// window give the conversion run as ConversionIo::sourcePlaces. The core itself reads no DWARF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_message.h"

namespace cfconv {

// The file, line and function of each address in the image at sourcePath; nothing for an
// address the records do not cover, and nothing at all when the records cannot be read (the
// findings then name their addresses alone, as without records).
std::vector<std::optional<SourcePlace>> FindSourcePlaces(const std::string& sourcePath,
                                                         const std::vector<std::uint32_t>& addresses);

}  // namespace cfconv

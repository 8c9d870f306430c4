// The CFunction listing generator.
#pragma once

#include <string>
#include <vector>

#include "source_file.h"
#include "types.h"

namespace cfconv {

// The file line: "'  File <baseName>.bas  written DD-Mon-YYYY  HH:MM:SS".
std::string MakeFileLine(const std::string& baseName, const LocalDateTime& now);

// Builds the listing from the text section's words, logging each line as it is made.
// Calls that the BAL cannot express, and a Merge without main, add one line each to warnings.
Listing GenerateListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                        const std::string& baseName, const std::string& indent, SourceFile& source,
                        const LocalDateTime& now, const LogView& log,
                        std::vector<std::string>& warnings);

}  // namespace cfconv

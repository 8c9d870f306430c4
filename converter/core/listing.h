// The CFunction listing generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "source_file.h"
#include "types.h"

namespace cfconv {

// The file line: "'  File <baseName>.bas  written DD-Mon-YYYY  HH:MM:SS".
std::string MakeFileLine(const std::string& baseName, const LocalDateTime& now);

// Receives the listing as it is made, in chunks of about 256 KiB that end at line ends.
using ListingChunk = std::function<void(std::string_view chunk)>;

// Makes the listing from the text section's words, passing it to out in chunks and logging each
// line as it is made; returns the listing's length in bytes. Calls that the BAL cannot express,
// and a Merge without main, add one line each to warnings.
std::uint64_t StreamListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                           const std::string& baseName, const std::string& indent, SourceFile& source,
                           const LocalDateTime& now, const LogView& log, std::vector<std::string>& warnings,
                           const ListingChunk& out);

// About how long the listing of the summary's text section is, for reserving room: ten bytes a
// word, when the source holds the words.
std::size_t EstimatedListingBytes(const ImageSummary& summary, const SourceFile& source);

// The same listing as one text.
Listing GenerateListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                        const std::string& baseName, const std::string& indent, SourceFile& source,
                        const LocalDateTime& now, const LogView& log,
                        std::vector<std::string>& warnings);

}  // namespace cfconv

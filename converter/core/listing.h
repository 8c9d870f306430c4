// The CFunction listing generator.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cfunction_check.h"
#include "run_message.h"
#include "types.h"

namespace cfconv {

// The file line: "'  File <baseName>.bas  written DD-Mon-YYYY  HH:MM:SS".
std::string MakeFileLine(const std::string& baseName, const LocalDateTime& now);

// Receives the listing as it is made, in chunks of about 64 KiB that end at line ends.
using ListingChunk = std::function<void(std::string_view chunk)>;

// Makes the listing from the text section's words, passing it to out in chunks and logging each
// line as it is made; returns the listing's length in bytes. words are the section's bytes from
// its start through its last word, as far as the file holds them: bytes past their end read as 0.
// The words that begin inside one of the data ranges (DataRanges of the text's objects) are
// listed as they are; every other call into program flash is rewritten as its BAL.
// Calls that the BAL cannot express, a Merge without main and a section whose size is no whole
// number of words add one warning each.
std::uint64_t GenerateListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                              const std::string& baseName, const std::string& indent,
                              std::span<const std::uint8_t> words, std::span<const DataRange> data,
                              const LocalDateTime& now, const LogView& log, std::vector<RunMessage>& warnings,
                              const ListingChunk& out);

// About how long the listing of the summary's text section is, for reserving room: ten bytes a
// word, when the file holds the words.
std::size_t EstimatedListingBytes(const ImageSummary& summary, std::span<const std::uint8_t> words);

}  // namespace cfconv

// The image a listing came from (cfsim --elf, or an image in the listing's place): its listing,
// converted in-process by the converter core as cfconv-cli writes it, and its DWARF records,
// which give the C place of each loaded instruction and the types of each function's
// parameters. The blocks are matched with the image's code word for word: an image whose code
// differs (a stale build) gives no places.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug_info.h"
#include "engine/code_place.h"
#include "listing/listing_reader.h"
#include "sim_error.h"

namespace cfsim {

// Whether the file starts as an ELF file does ("\x7F" "ELF").
bool IsElfFile(const std::string& path);

// The image's listing as cfconv-cli --merge (join: --join) writes it, the block of a Merge
// named after the image's file, and the warning lines of the conversion.
struct ImageListing {
  Listing listing;
  std::vector<std::string> warnings;
};
SimResult<ImageListing> ConvertImage(const std::string& path, bool join);

// What the loaded blocks are of the image: for each block, where its code starts in the image's
// text (nothing for a block that is not the image's code, word for word).
struct ImageMatch {
  std::vector<std::optional<std::uint32_t>> blockOffsets;
  std::string staleBlock;  // a block that bears a name of the image but not its code: a stale build
  bool All() const;        // every block is the image's
  bool Any() const;
};

// Where loaded blocks lie in the image: filled in once the machine has placed them.
struct LoadedBlock {
  std::uint32_t start = 0;       // loaded address of the block's first code word
  std::uint32_t end = 0;         // one past its last
  std::uint32_t imageStart = 0;  // that word's address in the image
};
struct ImageAddresses {
  std::vector<LoadedBlock> blocks;
  // The image's address of a loaded one, when a block of the image holds it.
  std::optional<std::uint32_t> ToImage(std::uint32_t address) const;
};

class ImageSource {
 public:
  // Reads the image's records and converts it both ways, to match blocks against.
  static SimResult<ImageSource> Open(const std::string& path);

  const cfconv::debuginfo::DebugInfo& Records() const { return *records_; }
  std::uint32_t TextAddress() const { return textAddress_; }

  // Matches the blocks with the image's Merge block or its Join blocks (by name).
  ImageMatch Match(const std::vector<ListingBlock>& blocks) const;

  // Adds to each block, as functions a call may name, every function symbol of the image that
  // lies in the block's code and is not named there yet (static functions, runtime helpers,
  // names beginning with "_"). match: of these blocks.
  void AddImageFunctions(std::vector<ListingBlock>& blocks, const ImageMatch& match) const;

  // The C place of an image address.
  std::optional<CodePlace> PlaceAt(std::uint32_t imageAddress) const;

  // A lookup for the machine, of loaded addresses as addresses says where they lie in the image
  // (which the caller fills in once the blocks are placed).
  CodePlaceLookup Lookup(std::shared_ptr<const ImageAddresses> addresses) const;

 private:
  std::string path_;
  std::shared_ptr<const cfconv::debuginfo::DebugInfo> records_;
  std::uint32_t textAddress_ = 0;
  std::vector<std::uint32_t> mergeWords_;
  std::vector<ListingBlock> joinBlocks_;
};

}  // namespace cfsim

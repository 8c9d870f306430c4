/*
 * Links the blocks of a listing to the ELF image they were built from, so that a loaded address
 * can be traced to a C place. Open reads the debug records and converts the image in both modes,
 * Merge and Join, keeping the resulting words. Match compares a listing's blocks with those words
 * and yields each block's offset in .text, which AddImageFunctions uses to name functions. Lookup
 * combines the records with the load addresses in ImageAddresses: ToImage turns a loaded address
 * into an image address, and PlaceAt turns that into a place.
 */
#include "source/image_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "conversion.h"
#include "types.h"

namespace cfsim {

namespace dbg = cfconv::debuginfo;

bool IsElfFile(const std::string& path) {
  // Only a regular file: a named pipe would wait for a writer (the listing's reader says why).
  std::error_code error;
  // With the error_code overload, a path that cannot be examined gives false instead of an
  // exception.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  // A file shorter than four bytes fails the read, so the comparisons are not reached.
  return in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Runs the converter on the image and parses the listing text it produces, so the blocks have the
// same form as those read from a listing file. Join selects the conversion mode.
SimResult<ImageListing> ConvertImage(const std::string& path, bool join) {
  cfconv::ConverterState state;
  state.sourcePath = path;
  // A Merge block takes the image's name, as add_cfunction names the listing it converts.
  const std::string stem = std::filesystem::path(path).filename().string();
  state.baseName = cfconv::IsBasicName(stem) ? stem : cfconv::DeriveDestinationNames("").baseName;
  cfconv::ConversionIo io;
  // The log callbacks do nothing; what the caller needs comes from the outcome's messages and
  // findings.
  io.log.clear = [] {};
  io.log.appendLine = [](std::string_view) {};
  io.log.wanted = false;
  io.now = cfconv::SystemLocalTime;
  cfconv::FunctionTable table;
  cfconv::RunOutcome outcome =
      cfconv::RunConversion(join ? cfconv::ConversionMode::Join : cfconv::ConversionMode::Merge, state, table, io);
  if (outcome.refused || !outcome.ran) {
    // The last message gives the reason for the failure, so an empty list has to be handled before
    // back() is called.
    if (outcome.messages.empty()) return Failure(path + ": it cannot be converted");
    const cfconv::RunMessage& last = outcome.messages.back();
    const char* what = last.stopped == cfconv::Stopped::SourceRead ? "cannot read it: " : "cannot convert it: ";
    return Failure(path + ": " + what + last.text);
  }
  // The warnings as the converter's pane words them, without its indent.
  auto shown = [](const cfconv::RunMessage& m) { return cfconv::PaneLine(m).substr(3); };
  ImageListing result;
  for (const cfconv::RunMessage& m : outcome.messages) result.warnings.push_back(shown(m));
  for (const cfconv::CheckFinding& finding : outcome.findings)
    result.warnings.push_back(shown(cfconv::FindingMessage(finding)));
  auto listing = ReadListing(outcome.listing);
  // The parse error gains the image's path here, as ReadListing is given the text alone.
  if (!listing) return cfconv::Unexpected(InFile(path, listing.error()));
  result.listing = std::move(*listing);
  return result;
}

// Unreadable records or a failed Merge conversion make the whole call fail, while a failed Join
// just leaves joinBlocks_ empty.
SimResult<ImageSource> ImageSource::Open(const std::string& path) {
  auto records = dbg::ReadDebugInfo(path);
  if (!records) return Failure(records.error().message);
  ImageSource source;
  source.path_ = path;
  // The listing's code is the first ".text" of the section header table.
  std::uint32_t firstIndex = UINT32_MAX;
  // Keeps the lowest index seen, so the result does not depend on the order of the sections in the
  // records. With indexes 5 and 2 both named ".text", the address of 2 is kept.
  for (const dbg::SectionLayout& s : records->sections) {
    if (s.name == ".text" && s.index < firstIndex) {
      firstIndex = s.index;
      source.textAddress_ = s.address;
    }
  }
  source.records_ = std::make_shared<const dbg::DebugInfo>(std::move(*records));
  auto merge = ConvertImage(path, false);
  if (!merge) return cfconv::Unexpected(std::move(merge.error()));
  if (!merge->listing.blocks.empty()) source.mergeWords_ = merge->listing.blocks.front().words;
  // A Join of main alone has no block: nothing to match a Join listing with.
  if (auto join = ConvertImage(path, true)) source.joinBlocks_ = std::move(join->listing.blocks);
  return source;
}

// True for an empty list of blocks, where Any gives false.
bool ImageMatch::All() const {
  return std::all_of(blockOffsets.begin(), blockOffsets.end(), [](const auto& o) { return o.has_value(); });
}

bool ImageMatch::Any() const {
  return std::any_of(blockOffsets.begin(), blockOffsets.end(), [](const auto& o) { return o.has_value(); });
}

// The end is exclusive. With start 0x1000 and imageStart 0x400, address 0x1010 gives 0x410; an
// address outside all blocks gives no value.
std::optional<std::uint32_t> ImageAddresses::ToImage(std::uint32_t address) const {
  for (const LoadedBlock& b : blocks)
    if (address >= b.start && address < b.end) return address - b.start + b.imageStart;
  return std::nullopt;
}

// The result has one entry per block, in the order of blocks, and an entry without a value marks a
// block that was not matched. AddImageFunctions relies on that order.
ImageMatch ImageSource::Match(const std::vector<ListingBlock>& blocks) const {
  ImageMatch match;
  const std::string imageName = std::filesystem::path(path_).filename().string();
  for (const ListingBlock& block : blocks) {
    std::optional<std::uint32_t> offset;
    const ListingBlock* join = FindBlock(joinBlocks_, block.name);
    if (join != nullptr && join->words == block.words) {
      for (const dbg::FunctionSymbol& symbol : records_->symbols) {
        // The address test keeps the unsigned subtraction below from wrapping around for a symbol
        // that lies before .text.
        if (symbol.global && SameBlockName(symbol.name, block.name) && symbol.address >= textAddress_) {
          offset = symbol.address - textAddress_;
          break;
        }
      }
    } else if (block.words == mergeWords_) {
      offset = 0;
    }
    // A block of the image's names whose code is not the image's: built from other sources.
    if (!offset && match.staleBlock.empty() && (join != nullptr || SameBlockName(block.name, imageName)))
      match.staleBlock = block.name;
    match.blockOffsets.push_back(offset);
  }
  return match;
}

void ImageSource::AddImageFunctions(std::vector<ListingBlock>& blocks, const ImageMatch& match) const {
  for (std::size_t b = 0; b < blocks.size() && b < match.blockOffsets.size(); ++b) {
    if (!match.blockOffsets[b]) continue;
    ListingBlock& block = blocks[b];
    // The sums are made in 64 bits so that a block near the top of the address space does not get
    // an end that wraps below its start.
    const std::uint64_t start = std::uint64_t{textAddress_} + *match.blockOffsets[b];
    const std::uint64_t end = start + std::uint64_t{block.words.size()} * 4;
    for (const dbg::FunctionSymbol& symbol : records_->symbols) {
      if (symbol.address < start || symbol.address >= end || symbol.name.empty()) continue;
      const bool named = std::any_of(block.functions.begin(), block.functions.end(),
                                     [&](const ListingFunction& f) { return f.name == symbol.name; });
      // A name already in the block is not added twice, and the function the block is named after
      // is left out.
      if (named || SameBlockName(block.name, symbol.name)) continue;
      // Offsets count 4-byte words: a symbol 0x20 bytes after the start gets 8.
      block.functions.push_back(ListingFunction{symbol.name, static_cast<std::uint32_t>((symbol.address - start) / 4), 0});
    }
    // The added functions were appended, so a stable sort leaves them after the listing's own at
    // the same offset.
    std::stable_sort(block.functions.begin(), block.functions.end(),
                     [](const ListingFunction& a, const ListingFunction& c) { return a.wordOffset < c.wordOffset; });
  }
}

std::optional<CodePlace> ImageSource::PlaceAt(std::uint32_t imageAddress) const {
  const dbg::AddressSource source = dbg::Locate(*records_, imageAddress);
  if (!source.Known()) return std::nullopt;
  CodePlace place;
  // The first frame supplies the file, line and function, and the later ones go into inlinedInto
  // in their order. Frames "helper" and "main" give the function "helper", inlined into "main".
  const dbg::SourceFrame& inner = source.frames.front();
  place.file = std::string(dbg::FileName(*records_, inner.place));
  place.line = inner.place.line;
  place.function = inner.function;
  for (std::size_t i = 1; i < source.frames.size(); ++i) place.inlinedInto.push_back(source.frames[i].function);
  place.text = dbg::PlaceText(*records_, source);
  return place;
}

CodePlaceLookup ImageSource::Lookup(std::shared_ptr<const ImageAddresses> addresses) const {
  // The records are shared with the lookup, which outlives this record's moves.
  auto self = std::make_shared<const ImageSource>(*this);
  // Both pointers are captured by value, which keeps the copy and the addresses alive as long as
  // the lookup. The addresses must not be null, since they are dereferenced at every query.
  return [self, addresses](std::uint32_t address) -> std::optional<CodePlace> {
    const std::optional<std::uint32_t> at = addresses->ToImage(address);
    if (!at) return std::nullopt;
    return self->PlaceAt(*at);
  };
}

}  // namespace cfsim

/*
 * Turns the loaded blocks, the image's debug records and the host's service slots into flat tables
 * in which a word's number leads to its function and its C line. CodeMap::Build fixes the address
 * ranges first, because the numbering used by the later steps depends on them; it then describes
 * the blocks' words, collects the line table's rows and labels the stubs. CodeMapBuilder appends
 * straight to the map's vectors and hands out positions in them as ids, with hash tables that give
 * a repeated key its earlier id.
 */
#include "reports/code_map.h"

#include <unordered_map>

#include "engine/fault_text.h"
#include "engine/machine.h"
#include "engine/memory_map.h"
#include "mips/decoder.h"

namespace cfsim {

namespace dbg = cfconv::debuginfo;

// Fills a map, naming each function, file and line once.
class CodeMapBuilder {
 public:
  CodeMapBuilder(CodeMap& map, const dbg::DebugInfo& records) : map_(map), records_(records) {}

  std::uint32_t File(std::uint32_t recordsFile) {
    if (recordsFile >= records_.files.size()) return kNoLine;
    // The size is taken before anything is appended, so a new file's id is the very position the
    // push_back fills; a known file keeps its first id.
    auto [it, added] = files_.try_emplace(recordsFile, static_cast<std::uint32_t>(map_.files_.size()));
    if (added) map_.files_.push_back(records_.files[recordsFile].path);
    return it->second;
  }

  std::uint32_t Line(const dbg::SourcePlace& place) {
    if (!place.Known()) return kNoLine;
    const std::uint32_t file = File(place.file);
    // A MappedLine must hold a real file index, since LcovTracefile indexes its file records with
    // it unchecked.
    if (file == kNoLine) return kNoLine;
    const std::uint64_t key = std::uint64_t{file} << 32 | place.line;
    auto [it, added] = lines_.try_emplace(key, static_cast<std::uint32_t>(map_.lines_.size()));
    if (added) map_.lines_.push_back(MappedLine{file, place.line});
    return it->second;
  }

  // Functions are told apart by name and entry: two static functions of one name are two.
  std::uint32_t Function(const std::string& name, std::uint64_t entry, std::uint32_t file, std::uint32_t line,
                         bool service) {
    auto [it, added] = functions_.try_emplace(name + '\0' + std::to_string(entry),
                                              static_cast<std::uint32_t>(map_.functions_.size()));
    // The file, line and service flag of the first request stay; a later one with the same key
    // just gets the id.
    if (added) map_.functions_.push_back(MappedFunction{name, file, line, service});
    return it->second;
  }

  // The function and the line of the image's address.
  void Describe(std::uint32_t imageAddress, MappedWord& word) {
    if (const dbg::FunctionRecord* f = dbg::FunctionAt(records_, imageAddress)) {
      word.function = Function(f->name, f->entry, File(f->declared.file), f->declared.line, false);
    } else if (const dbg::FunctionSymbol* s = dbg::SymbolAt(records_, imageAddress)) {
      word.function = Function(s->name, s->address, kNoLine, 0, false);
    } else {
      word.function = Function("(code without a name)", 0, kNoLine, 0, false);
    }
    if (const dbg::LineRow* row = dbg::LineAt(records_, imageAddress)) word.line = Line(row->place);
  }

 private:
  CodeMap& map_;
  const dbg::DebugInfo& records_;
  std::unordered_map<std::uint32_t, std::uint32_t> files_;
  std::unordered_map<std::uint64_t, std::uint32_t> lines_;
  std::unordered_map<std::string, std::uint32_t> functions_;
};

CodeMap CodeMap::Build(const Machine& machine, const dbg::DebugInfo& records, const ImageAddresses& addresses) {
  CodeMap map;
  CodeMapBuilder builder(map, records);
  const std::span<const BlockPlace> places = machine.Places();
  std::uint32_t low = UINT32_MAX, high = 0;
  for (const BlockPlace& p : places) {
    low = std::min(low, p.start);
    high = std::max(high, p.end);
  }
  // Without blocks low is still UINT32_MAX and high - low would wrap; with both at 0 the code part
  // has no words.
  if (low > high) low = high = 0;
  map.codeStart_ = low;
  map.codeWords_ = (high - low) / 4;
  map.stubStart_ = kStubBase;
  map.stubWords_ = kSlotCount * kStubSize / 4;
  map.words_.resize(map.Size());
  const std::uint32_t outside = builder.Function("(outside the loaded code)", 0, kNoLine, 0, false);
  // Gaps between blocks are numbered as code words too, and keep this function because no block
  // below writes to them.
  for (MappedWord& w : map.words_) w.function = outside;

  for (std::size_t b = 0; b < places.size(); ++b) {
    const ListingBlock& block = machine.Blocks()[b];
    // A block that is not the image's (another CFunction of the program) is one function.
    const std::uint32_t whole = builder.Function("(block " + block.name + ")", places[b].start, kNoLine, 0, false);
    for (std::size_t i = 0; i < block.words.size(); ++i) {
      const std::uint32_t address = places[b].start + static_cast<std::uint32_t>(i) * 4;
      MappedWord& word = map.words_[map.Index(address)];
      if (std::optional<std::uint32_t> image = addresses.ToImage(address)) {
        builder.Describe(*image, word);
      } else {
        word.function = whole;
      }
      word.links = mips::Decode(block.words[i], address).links;
    }
  }
  // The rows in the loaded code, in address order (rows at one address in the order the records
  // give them); a sequence's end leaves no line in force.
  std::uint32_t previous = kNoLine;
  for (const dbg::LineRow& row : records.lines) {
    std::uint32_t line = kNoLine;
    for (const LoadedBlock& loaded : addresses.blocks) {
      if (row.endSequence || row.address < loaded.imageStart || row.address - loaded.imageStart >= loaded.end - loaded.start)
        continue;
      // Carries the row's offset over to the loaded copy: a row 0x10 bytes past imageStart lands
      // 0x10 past start, four words into the block.
      const std::uint32_t index = map.Index(loaded.start + (row.address - loaded.imageStart));
      if (index >= map.codeWords_) continue;
      line = builder.Line(row.place);
      if (line != kNoLine) map.lineStarts_.push_back(LineStart{index, line, row.isStmt && line != previous});
      break;
    }
    // A row outside the loaded blocks or without a known place leaves kNoLine here, so a statement
    // row after it is an entry even if its line is the one seen before.
    previous = line;
  }
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
    const std::uint32_t id = builder.Function(SlotName(slot * 4), kStubBase + slot * kStubSize, kNoLine, 0, true);
    for (std::uint32_t w = 0; w < kStubSize / 4; ++w) map.words_[map.codeWords_ + slot * kStubSize / 4 + w].function = id;
  }
  return map;
}

std::uint32_t CodeMap::WordsWithin(std::uint32_t index, std::uint32_t words) const {
  // The index must be below Size(), or the subtraction wraps. With 100 code words, index 98 and 5
  // words give 2, and ExecutionTally::AddRuns counts the other 3 as outside.
  std::uint32_t end = index < codeWords_ ? codeWords_ : index < Outside() ? Outside() : Size();
  return std::min(words, end - index);
}

std::uint32_t CodeMap::AddressOf(std::uint32_t index) const {
  if (index < codeWords_) return codeStart_ + index * 4;
  if (index < Outside()) return stubStart_ + (index - codeWords_) * 4;
  return 0;
}

}  // namespace cfsim

// What each loaded word is, for a profile and a coverage count: the function whose code it is and
// its C line, from the image's records, and whether it makes a call (a linking jump). Words are
// numbered: the loaded code first, then the host's service stubs, then one word for every address
// outside both. And where the loaded code starts each C statement: the line table's rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug_info.h"
#include "source/image_source.h"

namespace cfsim {

class Machine;

inline constexpr std::uint32_t kNoLine = UINT32_MAX;

struct MappedFunction {
  std::string name;
  std::uint32_t file = kNoLine;  // index into CodeMap::files, kNoLine when the records know none
  std::uint32_t line = 0;        // of its definition (0: not known)
  bool service = false;          // a host service: its stub, no C of its own
};

// One C line: a file of CodeMap::files and its number.
struct MappedLine {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
};

struct MappedWord {
  std::uint32_t function = 0;    // index into CodeMap::functions
  std::uint32_t line = kNoLine;  // index into CodeMap::lines: the line a debugger shows there
  bool links = false;            // jal, jalr, bal...: a call
};

// A row of the line table in the loaded code: line starts at word. An entry is where execution
// comes into the line: a row that starts a statement (is_stmt) after a row of another line.
struct LineStart {
  std::uint32_t word = 0;
  std::uint32_t line = 0;  // index into CodeMap::lines
  bool entry = false;
};

class CodeMap {
 public:
  // The machine's loaded blocks, with the records of the image; addresses says which blocks
  // are the image's code and where (the others are known by their names only).
  static CodeMap Build(const Machine& machine, const cfconv::debuginfo::DebugInfo& records,
                       const ImageAddresses& addresses);

  // The number of a loaded address's word.
  std::uint32_t Index(std::uint32_t address) const {
    if (address - codeStart_ < codeWords_ * 4) return (address - codeStart_) / 4;
    if (address - stubStart_ < stubWords_ * 4) return codeWords_ + (address - stubStart_) / 4;
    return Outside();
  }
  // How many words from the one at index lie in its part (code, stubs, outside), at most words.
  std::uint32_t WordsWithin(std::uint32_t index, std::uint32_t words) const;
  std::uint32_t Outside() const { return codeWords_ + stubWords_; }
  std::uint32_t Size() const { return Outside() + 1; }
  // The loaded address of a word (0 for the outside one).
  std::uint32_t AddressOf(std::uint32_t index) const;

  const MappedWord& Word(std::uint32_t index) const { return words_[index]; }
  const std::vector<MappedFunction>& Functions() const { return functions_; }
  const std::vector<MappedLine>& Lines() const { return lines_; }  // every line with loaded code
  const std::vector<LineStart>& LineStarts() const { return lineStarts_; }
  const std::vector<std::string>& Files() const { return files_; }

 private:
  friend class CodeMapBuilder;
  std::uint32_t codeStart_ = 0;
  std::uint32_t codeWords_ = 0;
  std::uint32_t stubStart_ = 0;
  std::uint32_t stubWords_ = 0;
  std::vector<MappedWord> words_;
  std::vector<MappedFunction> functions_;
  std::vector<MappedLine> lines_;
  std::vector<LineStart> lineStarts_;
  std::vector<std::string> files_;
};

}  // namespace cfsim

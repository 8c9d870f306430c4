#include "program_update.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "text_encoding.h"

namespace cfconv {

namespace {

// One line of a text: its content, its line end, and the line as it stands, line end and all.
struct TextLine {
  std::string_view content;
  std::string_view end;  // "\r\n", "\n", "\r", or "" for a last line without one
  std::string_view whole() const { return {content.data(), content.size() + end.size()}; }
};

// The lines of a text. A line ends at CR LF, at LF, or at a CR alone, as editors that save
// CR-only files write it (and as cfsim reads a listing): a CR is never part of a line's content.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", begin);
    if (stop == std::string_view::npos) {
      lines.push_back({text.substr(begin), text.substr(text.size())});
      break;
    }
    std::size_t next = stop + 1;
    if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines.push_back({text.substr(begin, stop - begin), text.substr(stop, next - stop)});
    begin = next;
  }
  return lines;
}

bool EndsWithLineEnd(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

std::string_view TrimBlanks(std::string_view text) {
  text = SkipBlanks(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name as the interpreter compares it: ASCII letters without regard to case, other bytes as
// they are.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The rest of the text after a keyword at its start, in any letter case, that ends at a blank or
// at the end; nothing when the text does not start with that keyword.
std::optional<std::string_view> AfterKeyword(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size() || Folded(text.substr(0, keyword.size())) != Folded(keyword)) return std::nullopt;
  std::string_view rest = text.substr(keyword.size());
  if (!rest.empty() && !IsBlank(rest[0])) return std::nullopt;
  return rest;
}

// The name that a "CFunction NAME" line opens a block of; "" for any other line.
std::string_view OpenedBlockName(std::string_view line) {
  std::optional<std::string_view> rest = AfterKeyword(SkipBlanks(line), "CFunction");
  if (!rest) return {};
  std::string_view name = SkipBlanks(*rest);
  std::size_t end = 0;
  while (end < name.size() && !IsBlank(name[end]) && name[end] != '(' && name[end] != ',' && name[end] != '\'') ++end;
  return name.substr(0, end);
}

// "End CFunction", in any letter case, with blanks and a comment allowed around it.
bool IsBlockEnd(std::string_view line) {
  std::optional<std::string_view> rest = AfterKeyword(SkipBlanks(line), "End");
  if (!rest || rest->empty()) return false;
  rest = AfterKeyword(SkipBlanks(*rest), "CFunction");
  if (!rest) return false;
  const std::string_view tail = SkipBlanks(*rest);
  return tail.empty() || tail[0] == '\'';
}

bool IsLoneQuote(std::string_view line) { return TrimBlanks(line) == "'"; }

// The file name that a listing's first line names ("'  File NAME.bas  written ..."); "" for any
// other line.
std::string_view FileLineName(std::string_view line) {
  constexpr std::string_view kStart = "'  File ";
  constexpr std::string_view kWritten = "  written ";
  if (line.substr(0, kStart.size()) != kStart) return {};
  const std::size_t written = line.find(kWritten, kStart.size());
  if (written == std::string_view::npos) return {};
  return line.substr(kStart.size(), written - kStart.size());
}

// The file name of a listing's two opening comment lines at lines at and at + 1 (the file line
// and a lone "'"); "" when they are not such a pair.
std::string_view OpeningPairFileName(const std::vector<TextLine>& lines, std::size_t at) {
  if (at + 1 >= lines.size() || !IsLoneQuote(lines[at + 1].content)) return {};
  return FileLineName(lines[at].content);
}

// A block: its name and the indices of its "CFunction NAME" and "End CFunction" lines.
struct Block {
  std::string_view name;
  std::size_t header = 0;
  std::size_t end = 0;
};

// A comment line (' or REM), or a blank one.
bool IsCommentOrBlank(std::string_view line) {
  const std::string_view text = SkipBlanks(line);
  return text.empty() || text[0] == '\'' || AfterKeyword(text, "REM").has_value();
}

// The opening pairs that introduce what follows the line before `below`: those among the comment
// and blank lines directly above it, with other such lines between them and it or not, down to
// the floor. The index of each pair's file line, in order.
std::vector<std::size_t> PairsAbove(const std::vector<TextLine>& lines, std::size_t floor, std::size_t below) {
  std::vector<std::size_t> pairs;
  for (std::size_t j = below; j > floor && IsCommentOrBlank(lines[j - 1].content); --j) {
    if (j - 1 > floor && IsLoneQuote(lines[j - 1].content) && !FileLineName(lines[j - 2].content).empty()) {
      pairs.push_back(j - 2);
      --j;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

// The pairs that introduce block b.
std::vector<std::size_t> PairsAbove(const std::vector<Block>& blocks, const std::vector<TextLine>& lines,
                                    std::size_t b) {
  return PairsAbove(lines, b == 0 ? 0 : blocks[b - 1].end + 1, blocks[b].header);
}

// The pairs that introduce what follows the program's last line (the blocks it lacks).
std::vector<std::size_t> PairsAtTheEnd(const std::vector<Block>& blocks, const std::vector<TextLine>& lines) {
  return PairsAbove(lines, blocks.empty() ? 0 : blocks.back().end + 1, lines.size());
}

// A block's name for a message: its bytes as the characters of the same codes, control bytes
// escaped, a long name cut.
std::string Shown(std::string_view name) {
  std::string text;
  for (char c : name) AppendLatin1Char(text, static_cast<std::uint8_t>(c));
  return ShowName(text);
}

std::string LineText(std::size_t index) { return "line " + std::to_string(index + 1); }

// The blocks of a text, in order; a block without its end, or two of one name, is an error.
Expected<std::vector<Block>, ProgramError> FindBlocks(const std::vector<TextLine>& lines) {
  std::vector<Block> blocks;
  std::unordered_map<std::string, std::size_t> firstOfName;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view name = OpenedBlockName(lines[i].content);
    if (name.empty()) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !IsBlockEnd(lines[end].content) && OpenedBlockName(lines[end].content).empty())
      ++end;
    if (end == lines.size())
      return Unexpected(ProgramError{i + 1, "block " + Shown(name) + " has no End CFunction"});
    if (!IsBlockEnd(lines[end].content))
      return Unexpected(ProgramError{i + 1, "block " + Shown(name) +
                                                " has no End CFunction before the next CFunction line, at " +
                                                LineText(end)});
    auto [first, fresh] = firstOfName.emplace(Folded(name), i);
    if (!fresh)
      return Unexpected(ProgramError{i + 1, "a second block named " + Shown(name) + " (the first is at " +
                                                LineText(first->second) + ")"});
    blocks.push_back({name, i, end});
    i = end;
  }
  return blocks;
}

// The line of an offset, counted as SplitLines counts lines.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i)
    line += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  return line;
}

// The line end of the blocks the program lacks, which follow its last line: that of its last
// line that has one; CR LF, the listing's, when none has. A block that replaces one takes the
// line end of the old block's CFunction line instead. Either is what the next run finds again
// there, so that it changes nothing.
std::string_view TailLineEnd(const std::vector<TextLine>& lines) {
  for (std::size_t i = lines.size(); i-- > 0;)
    if (!lines[i].end.empty()) return lines[i].end;
  return "\r\n";
}

// What becomes of each of the program's blocks.
struct BlockPlan {
  std::vector<std::optional<std::size_t>> replacement;  // the listing's block that takes its place
  std::vector<bool> removed;    // a block of the listing's group that the image lost, pruned
  std::vector<bool> staleKept;  // such a block, left as it is
  std::vector<bool> placed;     // per block of the listing: it replaces one of the program's
  bool appends = false;         // some block of the listing follows the program's last line
  // The program's blocks of the listing: the opening pair goes above the first of them.
  bool Ours(std::size_t b) const { return replacement[b] || removed[b] || staleKept[b]; }
};

BlockPlan MatchBlocks(const std::vector<Block>& blocks, const std::vector<Block>& newBlocks) {
  BlockPlan plan;
  plan.replacement.resize(blocks.size());
  plan.removed.resize(blocks.size());
  plan.staleKept.resize(blocks.size());
  plan.placed.resize(newBlocks.size());
  std::unordered_map<std::string, std::size_t> newByName;
  for (std::size_t k = 0; k < newBlocks.size(); ++k) newByName.emplace(Folded(newBlocks[k].name), k);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    auto found = newByName.find(Folded(blocks[b].name));
    if (found == newByName.end()) continue;
    plan.replacement[b] = found->second;
    plan.placed[found->second] = true;
  }
  plan.appends = std::find(plan.placed.begin(), plan.placed.end(), false) != plan.placed.end();
  return plan;
}

// Whether blocks b and b + 1 stand as a Join listing puts them: one lone "'" line between them.
bool Chained(const std::vector<Block>& blocks, const std::vector<TextLine>& lines, std::size_t b) {
  return blocks[b].end + 2 == blocks[b + 1].header && IsLoneQuote(lines[blocks[b].end + 1].content);
}

// The program's blocks of the listing's group: those it replaces, one under a pair of opening
// lines of the listing's file, and those chained to these. Blocks of the group that the listing
// no longer has are reported, or removed with prune; other blocks are not the listing's business.
void PlanStaleBlocks(const std::vector<Block>& blocks, const std::vector<TextLine>& lines,
                     std::string_view listingFile, const ProgramUpdateOptions& options, BlockPlan& plan,
                     std::vector<ProgramWarning>& warnings) {
  const std::size_t n = blocks.size();
  std::vector<bool> inGroup(n);
  for (std::size_t b = 0; b < n; ++b) {
    bool underOwnPair = false;
    if (!listingFile.empty()) {
      for (std::size_t pair : PairsAbove(blocks, lines, b))
        underOwnPair = underOwnPair || Folded(FileLineName(lines[pair].content)) == Folded(listingFile);
    }
    inGroup[b] = plan.replacement[b].has_value() || underOwnPair;
  }
  for (std::size_t b = 1; b < n; ++b)
    if (inGroup[b - 1] && Chained(blocks, lines, b - 1)) inGroup[b] = true;
  for (std::size_t b = n; b-- > 1;)
    if (inGroup[b] && Chained(blocks, lines, b - 1)) inGroup[b - 1] = true;
  for (std::size_t b = 0; b < n; ++b) {
    if (!inGroup[b] || plan.replacement[b]) continue;
    if (options.prune) {
      plan.removed[b] = true;
    } else {
      plan.staleKept[b] = true;
      warnings.push_back({blocks[b].header + 1,
                          "block " + Shown(blocks[b].name) + " is not in the image; left as it is"});
    }
  }
}

// The lines that go with the listing's blocks: the pairs of opening lines above one (the new
// pair takes the place of the first above the first block that stays), and the lone "'" lines
// that joined a removed block to its neighbours (a chain keeps one between each two blocks that
// stay).
std::vector<bool> LinesToDrop(const std::vector<Block>& blocks, const std::vector<TextLine>& lines,
                              const BlockPlan& plan) {
  std::vector<bool> drop(lines.size());
  auto dropPairs = [&](const std::vector<std::size_t>& pairs) {
    for (std::size_t pair : pairs) {
      drop[pair] = true;
      drop[pair + 1] = true;
    }
  };
  if (plan.appends) dropPairs(PairsAtTheEnd(blocks, lines));
  bool keptInChain = false;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // Pairs stacked above one another (a listing pasted twice) go together.
    if (plan.Ours(b)) dropPairs(PairsAbove(blocks, lines, b));
    if (b == 0 || !Chained(blocks, lines, b - 1)) {
      keptInChain = false;
    } else if (plan.removed[b] || !keptInChain) {
      drop[blocks[b - 1].end + 1] = true;
    }
    if (!plan.removed[b]) keptInChain = true;
  }
  return drop;
}

// A comment line (' or REM); a line that holds a comment: such a line, or a word line with a
// note after its words.
bool IsCommentLine(std::string_view line) {
  const std::string_view text = SkipBlanks(line);
  return (!text.empty() && text[0] == '\'') || AfterKeyword(text, "REM").has_value();
}
bool HoldsComment(std::string_view line) { return IsCommentLine(line) || line.find('\'') != std::string_view::npos; }

// A comment line that the listing writes itself: Merge's "'NAME" above a function's words.
bool IsListingComment(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  if (text.size() < 2 || text[0] != '\'') return false;
  for (char c : text.substr(1))
    if (IsBlank(c) || c == '\'') return false;
  return true;
}

// The lines of an old block's body that stay when the block is replaced: the comment lines (and
// blank lines among them) directly under its CFunction line, which belong to no word. They go
// there again, above the new entry word. Returns the index of the first body line that goes.
std::size_t KeptHeadOfBlock(const std::vector<TextLine>& lines, const Block& block) {
  std::size_t i = block.header + 1;
  std::size_t kept = i;
  for (; i < block.end && (IsCommentLine(lines[i].content) || TrimBlanks(lines[i].content).empty()); ++i)
    if (IsCommentLine(lines[i].content)) kept = i + 1;
  return kept;
}

// The comments among an old block's words go with the words: each is a warning at its line,
// but for the listing's own comment lines (those of the form it writes, or of the new block).
void WarnOfLostComments(const std::vector<TextLine>& lines, const Block& block, std::size_t from,
                        const std::vector<TextLine>& newLines, const Block& newBlock,
                        std::vector<ProgramWarning>& warnings) {
  std::unordered_set<std::string_view> listingComments;
  for (std::size_t i = newBlock.header + 1; i < newBlock.end; ++i)
    if (HoldsComment(newLines[i].content)) listingComments.insert(TrimBlanks(newLines[i].content));
  for (std::size_t i = from; i < block.end; ++i) {
    const std::string_view line = lines[i].content;
    if (!HoldsComment(line) || IsListingComment(line)) continue;
    if (listingComments.contains(TrimBlanks(line))) continue;
    warnings.push_back({i + 1, "the comment in block " + Shown(block.name) +
                                   " goes with the block's old words; put it above the CFunction line, or on it, "
                                   "to keep it"});
  }
}

// The updated program's bytes, line by line.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::size_t capacity) { out_.reserve(capacity); }

  // A line of the program, as it stands.
  void Copy(const TextLine& line) {
    EndOpenLine(line.end.empty() ? std::string_view("\r\n") : line.end);
    if (MergesWithLoneCr(line.content, line.end)) return Add(line.content, line.end);
    out_ += line.whole();
    Written(line.content, line.end);
  }
  // A new line, with the line end given.
  void Add(std::string_view content, std::string_view end) {
    EndOpenLine(end);
    // An empty line's LF after a lone CR would make the two one CR LF: the empty line ends in
    // CR LF instead, and stays a line of its own.
    if (MergesWithLoneCr(content, end)) end = "\r\n";
    out_ += content;
    out_ += end;
    Written(content, end);
  }
  // The content of the line written last, and of the one before it; the last line's end.
  std::string_view last() const { return last_; }
  std::string_view beforeLast() const { return beforeLast_; }
  std::string_view lastEnd() const { return lastEnd_.empty() ? std::string_view("\r\n") : lastEnd_; }
  void AddLines(const std::vector<TextLine>& lines, std::size_t first, std::size_t last, std::string_view end) {
    for (std::size_t i = first; i <= last; ++i) Add(lines[i].content, end);
  }
  // The program ended without a line end: so does the new one.
  std::string Finish(bool endsWithLineEnd) {
    if (!endsWithLineEnd && EndsWithLineEnd(out_)) {
      const bool lf = out_.back() == '\n';
      out_.pop_back();
      if (lf && !out_.empty() && out_.back() == '\r') out_.pop_back();
    }
    return std::move(out_);
  }

 private:
  // The program's last line has no line end: it gets the one the next line has.
  void EndOpenLine(std::string_view end) {
    if (!out_.empty() && !EndsWithLineEnd(out_)) out_ += end;
  }
  // Lines left out can bring a line that ends in a lone CR next to an empty one that ends in LF.
  bool MergesWithLoneCr(std::string_view content, std::string_view end) const {
    return content.empty() && end == "\n" && !out_.empty() && out_.back() == '\r';
  }
  void Written(std::string_view content, std::string_view end) {
    beforeLast_ = last_;
    last_ = content;
    lastEnd_ = end;
  }
  std::string out_;
  std::string_view last_;
  std::string_view beforeLast_;
  std::string_view lastEnd_;
};

// Where the listing's opening pair goes: in place of the first old pair that introduces the
// first of the program's blocks of the listing that stays (its line), or directly above that
// block; with no such block, in place of the first old pair at the program's end, or above the
// first block the program lacks.
std::optional<std::size_t> PairToReplace(const std::vector<Block>& blocks, const std::vector<TextLine>& lines,
                                         const BlockPlan& plan) {
  std::vector<std::size_t> pairs;
  std::size_t b = 0;
  while (b < blocks.size() && !plan.replacement[b] && !plan.staleKept[b]) ++b;
  if (b < blocks.size()) pairs = PairsAbove(blocks, lines, b);
  else if (plan.appends) pairs = PairsAtTheEnd(blocks, lines);
  if (pairs.empty()) return std::nullopt;
  return pairs.front();
}

std::string WriteProgram(std::size_t capacity, bool endsWithLineEnd, const std::vector<TextLine>& lines,
                         const std::vector<Block>& blocks, const std::vector<TextLine>& newLines,
                         const std::vector<Block>& newBlocks, bool listingHasPair, const BlockPlan& plan,
                         std::vector<ProgramWarning>& warnings) {
  ProgramWriter out(capacity);
  const std::vector<bool> drop = LinesToDrop(blocks, lines, plan);
  const std::optional<std::size_t> oldPair = PairToReplace(blocks, lines, plan);
  const std::string_view tailEnd = TailLineEnd(lines);
  bool pairPlaced = !listingHasPair;
  bool afterOwnBlock = false;  // the last line written ends a block of the listing's
  // Lines left out (a pair of opening lines, a removed block) must not make what stood around
  // them a new pair of opening lines, or two blocks joined by a lone "'" as a Join listing joins
  // its blocks: the next update would read either as the listing's. An empty line keeps them
  // apart.
  bool skipped = false;
  auto keepApart = [&](std::string_view next, bool nextOpensBlock) {
    if (!skipped) return;
    skipped = false;
    const bool pair = IsLoneQuote(next) && !FileLineName(out.last()).empty();
    const bool chain = nextOpensBlock && IsLoneQuote(out.last()) && IsBlockEnd(out.beforeLast());
    if (pair || chain) out.Add("", out.lastEnd());
  };
  auto putPair = [&](std::string_view fileEnd, std::string_view quoteEnd) {
    if (!pairPlaced) {
      keepApart(newLines[0].content, false);
      out.Add(newLines[0].content, fileEnd);
      out.Add(newLines[1].content, quoteEnd);
    }
    pairPlaced = true;
  };
  // A block of the listing in place of the program's block b: the old CFunction and End
  // CFunction lines stay as the user spelt them, and so do the comment lines under the first.
  auto replaceBlock = [&](std::size_t b, std::size_t k) {
    const Block& old = blocks[b];
    const std::string_view end = lines[old.header].end;
    putPair(end, end);
    keepApart(lines[old.header].content, true);
    out.Copy(lines[old.header]);
    const std::size_t head = KeptHeadOfBlock(lines, old);
    for (std::size_t i = old.header + 1; i < head; ++i) out.Copy(lines[i]);
    WarnOfLostComments(lines, old, head, newLines, newBlocks[k], warnings);
    if (newBlocks[k].header + 1 < newBlocks[k].end) out.AddLines(newLines, newBlocks[k].header + 1, newBlocks[k].end - 1, end);
    out.Copy(lines[old.end]);
    afterOwnBlock = true;
  };
  auto addBlock = [&](std::size_t k) {
    putPair(tailEnd, tailEnd);
    keepApart(newLines[newBlocks[k].header].content, true);
    out.AddLines(newLines, newBlocks[k].header, newBlocks[k].end, tailEnd);
    afterOwnBlock = true;
  };
  std::size_t b = 0;
  std::size_t ownEnd = lines.size();  // the end line of a block of the listing's that stays
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (b < blocks.size() && i == blocks[b].header) {
      if (plan.replacement[b]) replaceBlock(b, *plan.replacement[b]);
      if (plan.replacement[b] || plan.removed[b]) {
        skipped = skipped || plan.removed[b];
        i = blocks[b++].end;
        continue;
      }
      if (plan.staleKept[b]) {
        putPair(lines[i].end, lines[i].end);
        ownEnd = blocks[b].end;
      }
      ++b;  // kept as it is, line by line
    }
    if (oldPair && i == *oldPair) {
      putPair(lines[i].end, lines[i + 1].end);
      ++i;
      continue;
    }
    if (drop[i]) {
      skipped = true;
      continue;
    }
    keepApart(lines[i].content, !OpenedBlockName(lines[i].content).empty());
    out.Copy(lines[i]);
    afterOwnBlock = i == ownEnd;
  }
  skipped = false;  // the blocks the program lacks keep themselves apart
  // Blocks the program lacks follow its last line, the first after the opening pair when no
  // block took it; a lone "'" joins one to a block of the listing's before it, as in a Join
  // listing, never to a block of another.
  for (std::size_t k = 0; k < newBlocks.size(); ++k) {
    if (plan.placed[k]) continue;
    if (pairPlaced && afterOwnBlock) {
      out.Add("'", tailEnd);
    } else if (!afterOwnBlock && IsLoneQuote(out.last()) &&
               !(listingHasPair && out.beforeLast() == newLines[0].content)) {
      // A lone "'" of the program's own would join the block to what stands above it, or make
      // a pair of opening lines with the line above: an empty line keeps them apart.
      out.Add("", tailEnd);
    }
    addBlock(k);
  }
  return out.Finish(endsWithLineEnd);
}

}  // namespace

Expected<UpdatedProgram, ProgramError> UpdateProgram(std::string_view program, std::string_view listing,
                                                     const ProgramUpdateOptions& options) {
  if (program.size() > kProgramLimit)
    return Unexpected(ProgramError{0, "it is larger than 16 MiB, more than any chip's program memory holds as text"});
  if (const std::size_t nul = program.find('\0'); nul != std::string_view::npos)
    return Unexpected(ProgramError{LineOfOffset(program, nul), "it holds a NUL byte: it is no BASIC program"});
  const std::vector<TextLine> lines = SplitLines(program);
  auto blocks = FindBlocks(lines);
  if (!blocks) return Unexpected(blocks.error());

  const std::vector<TextLine> newLines = SplitLines(listing);
  auto newBlocks = FindBlocks(newLines);
  if (!newBlocks)
    return Unexpected(ProgramError{0, "the new listing, at its " + LineText(newBlocks.error().line - 1) + ": " +
                                          newBlocks.error().message});
  const std::string_view listingFile = OpeningPairFileName(newLines, 0);

  UpdatedProgram updated;
  BlockPlan plan = MatchBlocks(*blocks, *newBlocks);
  if (options.join) PlanStaleBlocks(*blocks, lines, listingFile, options, plan, updated.warnings);
  updated.bytes = WriteProgram(program.size() + 2 * listing.size(), EndsWithLineEnd(program) || program.empty(), lines,
                               *blocks, newLines, *newBlocks, !listingFile.empty(), plan, updated.warnings);
  std::stable_sort(updated.warnings.begin(), updated.warnings.end(),
                   [](const ProgramWarning& a, const ProgramWarning& b) { return a.line < b.line; });
  // The next run would refuse what this one wrote.
  if (updated.bytes.size() > kProgramLimit)
    return Unexpected(ProgramError{0, "with the new blocks it would be larger than 16 MiB, more than any chip's "
                                      "program memory holds as text"});
  return updated;
}

}  // namespace cfconv

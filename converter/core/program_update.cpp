#include "program_update.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "text_encoding.h"

namespace cfconv {

namespace {

// One line of a text: its content without the line end, and the line as it stands, line end
// and all.
struct TextLine {
  std::string_view content;
  std::string_view whole;
};

// The lines of a text, split at each LF; a CR before the LF (or at the very end) is the line
// end's, not the content's.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t lf = text.find('\n', begin);
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > begin && text[end - 1] == '\r') --end;
    lines.push_back({text.substr(begin, end - begin), text.substr(begin, next - begin)});
    begin = next;
  }
  return lines;
}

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

std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += text[i] == '\n';
  return line;
}

// The program's own line end, which the new lines take: that of its first line; CR LF, the
// listing's, when it has none.
std::string_view ProgramLineEnd(std::string_view program) {
  const std::size_t lf = program.find('\n');
  if (lf == std::string_view::npos) return "\r\n";
  return lf > 0 && program[lf - 1] == '\r' ? "\r\n" : "\n";
}

// What becomes of each of the program's blocks.
struct BlockPlan {
  std::vector<std::optional<std::size_t>> replacement;  // the listing's block that takes its place
  std::vector<bool> removed;    // a block of the listing's group that the image lost, pruned
  std::vector<bool> staleKept;  // such a block, left as it is
  std::vector<bool> placed;     // per block of the listing: it replaces one of the program's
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
    const std::size_t header = blocks[b].header;
    const bool underOwnPair = header >= 2 && !listingFile.empty() &&
                              Folded(OpeningPairFileName(lines, header - 2)) == Folded(listingFile);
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

// The lines that go with the listing's blocks: a pair of opening lines directly above one (the
// new pair takes the place of the first), and the lone "'" lines that joined a removed block to its neighbours (a chain
// keeps one between each two blocks that stay).
std::vector<bool> LinesToDrop(const std::vector<Block>& blocks, const std::vector<TextLine>& lines,
                              const BlockPlan& plan) {
  std::vector<bool> drop(lines.size());
  bool keptInChain = false;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t header = blocks[b].header;
    // Pairs stacked above one another (a listing pasted twice) go together.
    const std::size_t floor = b == 0 ? 0 : blocks[b - 1].end + 1;
    for (std::size_t top = header; plan.Ours(b) && top >= floor + 2 && !OpeningPairFileName(lines, top - 2).empty();
         top -= 2) {
      drop[top - 2] = true;
      drop[top - 1] = true;
    }
    if (b == 0 || !Chained(blocks, lines, b - 1)) {
      keptInChain = false;
    } else if (plan.removed[b] || !keptInChain) {
      drop[blocks[b - 1].end + 1] = true;
    }
    if (!plan.removed[b]) keptInChain = true;
  }
  return drop;
}

// The updated program's bytes, line by line.
class ProgramWriter {
 public:
  ProgramWriter(std::string_view lineEnd, std::size_t capacity) : lineEnd_(lineEnd) { out_.reserve(capacity); }

  // A line of the program, as it stands.
  void Copy(const TextLine& line) {
    EndOpenLine();
    out_ += line.whole;
    beforeLast_ = last_;
    last_ = line.content;
  }
  // A new line, with the program's line end.
  void Add(std::string_view content) {
    EndOpenLine();
    out_ += content;
    out_ += lineEnd_;
    beforeLast_ = last_;
    last_ = content;
  }
  // The content of the line written last, and of the one before it.
  std::string_view last() const { return last_; }
  std::string_view beforeLast() const { return beforeLast_; }
  void AddLines(const std::vector<TextLine>& lines, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last; ++i) Add(lines[i].content);
  }
  // The program ended without a line end: so does the new one.
  std::string Finish(bool endsWithLineEnd) {
    if (!endsWithLineEnd && !out_.empty() && out_.back() == '\n') {
      out_.pop_back();
      if (!out_.empty() && out_.back() == '\r') out_.pop_back();
    }
    return std::move(out_);
  }

 private:
  // The program's last line has no line end: it gets one (a CR there, which the line's content
  // left out, becomes a CR LF).
  void EndOpenLine() {
    if (out_.empty() || out_.back() == '\n') return;
    out_ += out_.back() == '\r' ? std::string_view("\n") : lineEnd_;
  }
  std::string_view lineEnd_;
  std::string out_;
  std::string_view last_;
  std::string_view beforeLast_;
};

std::string WriteProgram(std::string_view program, std::string_view listing, const std::vector<TextLine>& lines,
                         const std::vector<Block>& blocks, const std::vector<TextLine>& newLines,
                         const std::vector<Block>& newBlocks, bool listingHasPair, const BlockPlan& plan) {
  ProgramWriter out(ProgramLineEnd(program), program.size() + 2 * listing.size());
  const std::vector<bool> drop = LinesToDrop(blocks, lines, plan);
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
    if (pair || chain) out.Add("");
  };
  auto putPair = [&] {
    if (!pairPlaced) {
      keepApart(newLines[0].content, false);
      out.AddLines(newLines, 0, 1);
    }
    pairPlaced = true;
  };
  auto putBlock = [&](std::size_t k) {
    putPair();
    keepApart(newLines[newBlocks[k].header].content, true);
    out.AddLines(newLines, newBlocks[k].header, newBlocks[k].end);
    afterOwnBlock = true;
  };
  std::size_t b = 0;
  std::size_t ownEnd = lines.size();  // the end line of a block of the listing's that stays
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (b < blocks.size() && i == blocks[b].header) {
      if (plan.replacement[b]) putBlock(*plan.replacement[b]);
      if (plan.replacement[b] || plan.removed[b]) {
        skipped = skipped || plan.removed[b];
        i = blocks[b++].end;
        continue;
      }
      if (plan.staleKept[b]) {
        putPair();
        ownEnd = blocks[b].end;
      }
      ++b;  // kept as it is, line by line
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
      out.Add("'");
    } else if (!afterOwnBlock && IsLoneQuote(out.last())) {
      // A lone "'" of the program's own would join the block to what stands above it, or make
      // a pair of opening lines with the line above: an empty line keeps them apart.
      out.Add("");
    }
    putBlock(k);
  }
  return out.Finish(program.empty() || program.back() == '\n');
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
  updated.bytes = WriteProgram(program, listing, lines, *blocks, newLines, *newBlocks, !listingFile.empty(), plan);
  return updated;
}

}  // namespace cfconv

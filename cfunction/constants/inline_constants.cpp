#include "inline_constants.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace cfconst {
namespace {

enum class LineKind { Blank, Label, Directive, Equate, Instruction };

// One line of the assembly, split into its parts (the comment dropped).
struct Line {
  LineKind kind = LineKind::Blank;
  std::string name;                   // a label's or an equate's symbol; a directive's or instruction's mnemonic
  std::string rest;                   // a directive's operands, an equate's value, as written
  std::vector<std::string> operands;  // an instruction's, split at the commas outside parentheses
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The line without its comment: '#' starts one outside a string.
std::string_view Uncommented(std::string_view s) {
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && quoted) {
      ++i;
    } else if (s[i] == '"') {
      quoted = !quoted;
    } else if (s[i] == '#' && !quoted) {
      return s.substr(0, i);
    }
  }
  return s;
}

bool SymbolChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

Line Parse(std::string_view raw) {
  Line line;
  std::string_view s = Trim(Uncommented(raw));
  if (s.empty()) return line;
  std::size_t end = 0;
  while (end < s.size() && SymbolChar(s[end])) ++end;
  if (end > 0 && end == s.size() - 1 && s.back() == ':') {
    line.kind = LineKind::Label;
    line.name = std::string(s.substr(0, end));
    return line;
  }
  std::string_view after = Trim(s.substr(end));
  if (end > 0 && !after.empty() && after.front() == '=') {
    line.kind = LineKind::Equate;
    line.name = std::string(s.substr(0, end));
    line.rest = std::string(Trim(after.substr(1)));
    return line;
  }
  std::size_t word = s.find_first_of(" \t");
  line.name = std::string(s.substr(0, word));
  std::string_view operands = word == std::string_view::npos ? std::string_view{} : Trim(s.substr(word));
  if (s.front() == '.') {
    line.kind = LineKind::Directive;
    line.rest = std::string(operands);
    return line;
  }
  line.kind = LineKind::Instruction;
  int depth = 0;
  std::string current;
  for (char c : operands) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      line.operands.emplace_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty()) line.operands.emplace_back(Trim(current));
  return line;
}

// A symbol with an offset, as in %lo($LC1+4) or $LC11 = $LC8+4.
struct SymbolOffset {
  std::string symbol;
  long offset = 0;
};

std::optional<SymbolOffset> ParseSymbolOffset(std::string_view s) {
  s = Trim(s);
  std::size_t end = 0;
  while (end < s.size() && SymbolChar(s[end])) ++end;
  if (end == 0) return std::nullopt;
  SymbolOffset result{std::string(s.substr(0, end)), 0};
  std::string_view tail = Trim(s.substr(end));
  if (tail.empty()) return result;
  if (tail.front() != '+' && tail.front() != '-') return std::nullopt;
  std::string number(Trim(tail.substr(1)));
  char* stop = nullptr;
  const long value = std::strtol(number.c_str(), &stop, 0);
  if (number.empty() || *stop != '\0') return std::nullopt;
  result.offset = tail.front() == '-' ? -value : value;
  return result;
}

// The symbol and offset inside "%hi(...)" or "%lo(...)" at the start of an operand; rest gets
// what follows the closing parenthesis.
std::optional<SymbolOffset> Relocated(std::string_view operand, std::string_view op, std::string_view* rest) {
  if (operand.substr(0, op.size()) != op || operand.size() <= op.size() || operand[op.size()] != '(') return std::nullopt;
  const std::size_t close = operand.find(')', op.size());
  if (close == std::string_view::npos) return std::nullopt;
  *rest = operand.substr(close + 1);
  return ParseSymbolOffset(operand.substr(op.size() + 1, close - op.size() - 1));
}

// Register names as numbers, so that $31 and $ra compare equal.
std::string Register(std::string_view r) {
  static const std::map<std::string_view, std::string_view> aliases = {
      {"$zero", "$0"}, {"$at", "$1"}, {"$v0", "$2"}, {"$v1", "$3"}, {"$a0", "$4"}, {"$a1", "$5"},
      {"$a2", "$6"}, {"$a3", "$7"}, {"$gp", "$28"}, {"$sp", "$29"}, {"$fp", "$30"}, {"$s8", "$30"},
      {"$ra", "$31"}};
  r = Trim(r);
  auto it = aliases.find(r);
  return std::string(it == aliases.end() ? r : it->second);
}

const std::set<std::string_view>& Branches() {
  static const std::set<std::string_view> set = {
      "b", "bal", "beq", "beqz", "bne", "bnez", "bgez", "bgezal", "bgtz", "blez", "bltz", "bltzal",
      "j", "jal", "jalr", "jr", "jr.hb", "jalr.hb", "beql", "bnel", "beqzl", "bnezl", "bgezl", "bgtzl",
      "blezl", "bltzl", "bgezall", "bltzall"};
  return set;
}
bool IsBranch(const Line& line) { return line.kind == LineKind::Instruction && Branches().count(line.name) != 0; }
bool IsLikely(const Line& line) {
  return line.name.size() > 2 && line.name.back() == 'l' && line.name != "bal" && line.name != "jal" &&
         line.name.rfind("b", 0) == 0 && line.name != "bgezal" && line.name != "bltzal";
}
bool Links(const Line& line) {
  return line.name == "jal" || line.name == "bal" || line.name == "jalr" || line.name == "jalr.hb" ||
         line.name == "bgezal" || line.name == "bltzal" || line.name == "bgezall" || line.name == "bltzall";
}

// Whether the branch reads or writes the register (any mention of it, or $31 for a call).
bool Touches(const Line& branch, const std::string& reg) {
  if (Links(branch) && reg == "$31") return true;
  return std::any_of(branch.operands.begin(), branch.operands.end(),
                     [&](const std::string& o) { return Register(o) == reg; });
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
  return text;
}

// The fewest instructions that put the word into the register.
std::vector<std::string> ImmediateLoad(const std::string& reg, std::uint32_t value) {
  const std::int32_t signedValue = static_cast<std::int32_t>(value);
  if (value == 0) return {"move\t" + reg + ",$0"};
  if (signedValue >= -32768 && signedValue <= 32767) return {"addiu\t" + reg + ",$0," + std::to_string(signedValue)};
  if (value <= 0xFFFF) return {"ori\t" + reg + ",$0," + Hex(value)};
  if ((value & 0xFFFF) == 0) return {"lui\t" + reg + "," + Hex(value >> 16)};
  return {"lui\t" + reg + "," + Hex(value >> 16), "ori\t" + reg + "," + reg + "," + Hex(value & 0xFFFF)};
}

// An entry of the constant pool: its label and words, and the lines that make it.
struct PoolEntry {
  std::vector<std::uint32_t> words;
  std::vector<std::size_t> lines;  // the label, its words, the alignment before it
  bool plain = true;               // only .word (or .4byte, .long) data
  bool pinned = false;             // used other than by lui %hi / lw %lo
  std::vector<std::size_t> his;    // lui lines
  struct Load {
    std::size_t line;
    long offset;
  };
  std::vector<Load> loads;
};

struct Equate {
  SymbolOffset target;
  std::size_t line;
};

struct Reading {
  std::vector<std::string> raw;
  std::vector<Line> lines;
  std::vector<bool> noreorder;  // whether the assembler leaves delay slots to the code
  std::vector<bool> noat;
  std::vector<std::string> sectionOf;
  std::map<std::string, PoolEntry> pool;
  std::vector<std::string> poolOrder;
  std::map<std::string, Equate> equates;
};

// The section of every line, as the assembler's section switches make it; lines in skip count
// as gone.
std::vector<std::string> Sections(const std::vector<Line>& lines, const std::set<std::size_t>& skip) {
  std::vector<std::string> out(lines.size());
  std::string section = ".text", previous = ".text";
  std::vector<std::string> stack;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == LineKind::Directive && !skip.count(i)) {
      const std::string& d = line.name;
      std::string next;
      if (d == ".text" || d == ".data" || d == ".bss" || d == ".rdata") {
        next = d;
      } else if (d == ".section" || d == ".pushsection") {
        next = std::string(Trim(std::string_view(line.rest).substr(0, line.rest.find_first_of(", \t"))));
        if (d == ".pushsection") stack.push_back(section);
      } else if (d == ".previous") {
        next = previous;
      } else if (d == ".popsection" && !stack.empty()) {
        next = stack.back();
        stack.pop_back();
      }
      if (!next.empty()) {
        previous = section;
        section = next;
      }
    }
    out[i] = section;
  }
  return out;
}

bool IsSectionSwitch(const Line& line) {
  static const std::set<std::string_view> switches = {".text", ".data", ".bss", ".rdata", ".section",
                                                      ".pushsection", ".previous", ".popsection"};
  return line.kind == LineKind::Directive && switches.count(line.name) != 0;
}

// Read-only data, where GCC keeps its constants: the pool of merged ones (.rodata.cst4,
// .rodata.cst8), and without -fmerge-constants (at -O0) .rdata or .rodata.
bool IsPoolSection(const std::string& name) {
  return name == ".rdata" || name == ".rodata" || name.rfind(".rodata.", 0) == 0;
}
// A pool entry's label: any in the merged pool, and GCC's own local constants ($LC0, ...)
// elsewhere; the other labels of read-only data name the program's own tables.
bool IsPoolLabel(const std::string& section, const std::string& label) {
  return section.rfind(".rodata.cst", 0) == 0 || label.rfind("$LC", 0) == 0;
}

void ReadLines(std::string_view text, Reading& r) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    r.raw.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (end == text.size()) break;
  }
  for (const std::string& raw : r.raw) r.lines.push_back(Parse(raw));
  r.sectionOf = Sections(r.lines, {});
  bool noreorder = false, noat = false;
  std::string entry;  // the pool entry being read
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t align = kNone;  // an alignment line in a pool section not yet given to an entry
  for (std::size_t index = 0; index < r.lines.size(); ++index) {
    const Line& line = r.lines[index];
    const std::string& section = r.sectionOf[index];
    const bool aligning = line.kind == LineKind::Directive &&
                          (line.name == ".align" || line.name == ".p2align" || line.name == ".balign");
    if (IsSectionSwitch(line)) {
      entry.clear();
      align = kNone;
    } else if (line.kind == LineKind::Directive && line.name == ".set") {
      const std::string_view option = Trim(line.rest);
      if (option == "noreorder") noreorder = true;
      if (option == "reorder") noreorder = false;
      if (option == "noat") noat = true;
      if (option == "at") noat = false;
    } else if (aligning && IsPoolSection(section)) {
      align = index;  // for the entry whose label follows
    } else if (line.kind == LineKind::Directive && IsPoolSection(section) && !entry.empty()) {
      PoolEntry& e = r.pool[entry];
      if (line.name == ".word" || line.name == ".4byte" || line.name == ".long") {
        char* stop = nullptr;
        const long long value = std::strtoll(line.rest.c_str(), &stop, 0);
        if (stop == line.rest.c_str() || !Trim(stop).empty()) e.plain = false;
        e.words.push_back(static_cast<std::uint32_t>(value));
        e.lines.push_back(index);
      } else {
        e.plain = false;
      }
    } else if (line.kind == LineKind::Label && IsPoolSection(section)) {
      if (IsPoolLabel(section, line.name)) {
        entry = line.name;
        r.poolOrder.push_back(entry);
        PoolEntry& e = r.pool[entry];
        if (align != kNone) e.lines.push_back(align);
        e.lines.push_back(index);
      } else {
        entry.clear();  // a table of the program's own: not an entry, and the end of the one before
      }
      align = kNone;
    } else if (line.kind == LineKind::Equate) {
      if (auto target = ParseSymbolOffset(line.rest)) r.equates[line.name] = Equate{*target, index};
    }
    r.noreorder.push_back(noreorder);
    r.noat.push_back(noat);
  }
}

// The pool entry that a symbol and offset name, through equates.
std::optional<SymbolOffset> Resolve(const Reading& r, SymbolOffset s) {
  for (int depth = 0; depth < 16; ++depth) {
    if (r.pool.count(s.symbol)) return s;
    auto it = r.equates.find(s.symbol);
    if (it == r.equates.end()) return std::nullopt;
    s = SymbolOffset{it->second.target.symbol, s.offset + it->second.target.offset};
  }
  return std::nullopt;
}

// Every symbol-like word of a line.
std::vector<std::string> Symbols(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    if (SymbolChar(s[i]) && !std::isdigit(static_cast<unsigned char>(s[i]))) {
      std::size_t j = i;
      while (j < s.size() && SymbolChar(s[j])) ++j;
      out.emplace_back(s.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// Sorts every use of a pool entry into the two forms that can be inlined and the rest.
void FindUses(Reading& r) {
  std::set<std::size_t> own;  // the pool's own lines and the equates
  for (auto& [name, e] : r.pool) own.insert(e.lines.begin(), e.lines.end());
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const Line& line = r.lines[i];
    if (own.count(i) || line.kind == LineKind::Equate || line.kind == LineKind::Label ||
        line.kind == LineKind::Blank)
      continue;
    std::string_view rest;
    if (line.kind == LineKind::Instruction && line.name == "lui" && line.operands.size() == 2) {
      if (auto s = Relocated(line.operands[1], "%hi", &rest); s && Trim(rest).empty()) {
        if (auto base = Resolve(r, *s)) {
          r.pool[base->symbol].his.push_back(i);
          continue;
        }
      }
    }
    if (line.kind == LineKind::Instruction && line.name == "lw" && line.operands.size() == 2) {
      if (auto s = Relocated(line.operands[1], "%lo", &rest); s && !Trim(rest).empty() && Trim(rest).front() == '(') {
        if (auto base = Resolve(r, *s)) {
          r.pool[base->symbol].loads.push_back({i, base->offset});
          continue;
        }
      }
    }
    const std::string_view text = line.kind == LineKind::Directive ? std::string_view(line.rest) : Uncommented(r.raw[i]);
    for (const std::string& symbol : Symbols(text)) {
      if (auto base = Resolve(r, SymbolOffset{symbol, 0})) r.pool[base->symbol].pinned = true;
    }
  }
}

// The instruction before line i, when i is an instruction in a delay slot.
std::optional<std::size_t> BranchBefore(const Reading& r, std::size_t i) {
  if (!r.noreorder[i]) return std::nullopt;
  for (std::size_t j = i; j-- > 0;) {
    if (r.lines[j].kind == LineKind::Instruction) {
      if (IsBranch(r.lines[j])) return j;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

struct Edits {
  std::map<std::size_t, std::vector<std::string>> replace;  // an empty list drops the line
  std::map<std::size_t, std::vector<std::string>> before;
};

void Inline(const Reading& r, const PoolEntry& e, Edits& edits) {
  for (std::size_t hi : e.his) {
    if (BranchBefore(r, hi))
      edits.replace[hi] = {"\tnop"};
    else
      edits.replace[hi] = {};
  }
  for (const PoolEntry::Load& load : e.loads) {
    const Line& line = r.lines[load.line];
    const std::string reg = Register(line.operands[0]);
    const std::uint32_t value = e.words[static_cast<std::size_t>(load.offset / 4)];
    std::vector<std::string> code = ImmediateLoad(reg, value);
    auto branch = BranchBefore(r, load.line);
    std::vector<std::string>& out = edits.replace[load.line];
    if (!branch || code.size() == 1) {
      for (const std::string& c : code) out.push_back("\t" + c);
      continue;
    }
    // The lui goes before the branch and the ori stays in the slot. The lui's register is the
    // load's own when the branch neither reads nor writes it and runs its slot in any case;
    // otherwise $at, which GCC never allocates, and the ori in the slot makes the word from it.
    std::vector<std::string>& hoisted = edits.before[*branch];
    const Line& b = r.lines[*branch];
    const std::string upper = (value >> 16) == 0 ? "0" : Hex(value >> 16);
    if (!IsLikely(b) && !Touches(b, reg)) {
      hoisted.push_back("\tlui\t" + line.operands[0] + "," + upper);
      out = {"\tori\t" + line.operands[0] + "," + line.operands[0] + "," + Hex(value & 0xFFFF)};
      continue;
    }
    const bool setAt = !r.noat[*branch];
    if (setAt) hoisted.push_back("\t.set\tnoat");
    hoisted.push_back("\tlui\t$1," + upper);
    out = {"\tori\t" + line.operands[0] + ",$1," + Hex(value & 0xFFFF)};
    if (setAt) out.push_back("\t.set\tat");
  }
  for (std::size_t l : e.lines) edits.replace[l] = {};
}

bool Inlinable(const PoolEntry& e) {
  if (!e.plain || e.pinned || e.loads.empty()) return false;
  return std::all_of(e.loads.begin(), e.loads.end(), [&](const PoolEntry::Load& l) {
    return l.offset >= 0 && l.offset % 4 == 0 && static_cast<std::size_t>(l.offset / 4) < e.words.size();
  });
}

// Drops the equates whose entry is gone, and the pool sections left with nothing in them.
void DropEmptied(const Reading& r, const std::set<std::string>& dropped, Edits& edits) {
  for (const auto& [name, equate] : r.equates) {
    auto base = Resolve(r, SymbolOffset{name, 0});
    if (base && dropped.count(base->symbol)) edits.replace[equate.line] = {};
  }
  // A pool section left with nothing but its alignments goes, switch and all, when no other
  // line's section changes for it (a later .previous may return to the section before it).
  auto gone = [&](std::size_t j) {
    const auto edit = edits.replace.find(j);
    return edit != edits.replace.end() && edit->second.empty();
  };
  std::set<std::size_t> removed;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    if (!IsSectionSwitch(r.lines[i]) || gone(i)) continue;
    if (!IsPoolSection(r.sectionOf[i])) continue;
    std::vector<std::size_t> block = {i};
    bool empty = true;
    for (std::size_t j = i + 1; j < r.lines.size() && !IsSectionSwitch(r.lines[j]); ++j) {
      const Line& l = r.lines[j];
      if (l.kind == LineKind::Blank || gone(j)) continue;
      if (l.kind == LineKind::Directive && (l.name == ".align" || l.name == ".p2align" || l.name == ".balign")) {
        block.push_back(j);
        continue;
      }
      empty = false;
      break;
    }
    if (!empty) continue;
    std::set<std::size_t> trial = removed;
    trial.insert(block.begin(), block.end());
    std::set<std::size_t> skipped = trial;
    for (const auto& [line, code] : edits.replace)
      if (code.empty()) skipped.insert(line);
    const std::vector<std::string> after = Sections(r.lines, skipped);
    bool same = true;
    for (std::size_t j = 0; j < r.lines.size() && same; ++j)
      if (!skipped.count(j) && r.lines[j].kind != LineKind::Blank && after[j] != r.sectionOf[j]) same = false;
    if (same) removed = std::move(trial);
  }
  for (std::size_t line : removed) edits.replace[line] = {};
}

}  // namespace

InlinedText InlineConstants(std::string_view assembly) {
  Reading r;
  ReadLines(assembly, r);
  FindUses(r);
  InlinedText result;
  Edits edits;
  std::set<std::string> dropped;
  for (const std::string& name : r.poolOrder) {
    const PoolEntry& e = r.pool.at(name);
    if (!Inlinable(e)) {
      if (e.plain && !e.pinned && e.loads.empty() && e.his.empty()) {
        for (std::size_t l : e.lines) edits.replace[l] = {};  // nothing uses it
        dropped.insert(name);
        ++result.constants;
      } else {
        result.kept.push_back(name);
      }
      continue;
    }
    Inline(r, e, edits);
    dropped.insert(name);
    result.loads += static_cast<int>(e.loads.size());
    ++result.constants;
  }
  if (dropped.empty()) {
    result.text = std::string(assembly);
    return result;
  }
  DropEmptied(r, dropped, edits);
  std::string out;
  for (std::size_t i = 0; i < r.raw.size(); ++i) {
    if (auto b = edits.before.find(i); b != edits.before.end())
      for (const std::string& l : b->second) out += l + "\n";
    auto edit = edits.replace.find(i);
    if (edit == edits.replace.end()) {
      out += r.raw[i];
      if (i + 1 < r.raw.size()) out += "\n";
    } else {
      for (const std::string& l : edit->second) out += l + "\n";
    }
  }
  result.text = std::move(out);
  return result;
}

}  // namespace cfconst

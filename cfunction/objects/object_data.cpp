#include "object_data.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <unordered_set>

#include "data_sections.h"

namespace cfconv::objects {

namespace {

// The ways round, one per kind of piece.
const char* const kWayVariable =
    "Keep the value in a BASIC variable that an argument points to, or in a local if it need not outlive the call";
const char* const kWayConstant = "Keep the table among the instructions with CFUNCTION_WORDS or CFUNCTION_BYTES (cfunction.h)";
const char* const kWayLocalArray =
    "Fill the array in the code, element by element, or keep the values among the instructions with CFUNCTION_WORDS "
    "(cfunction.h)";
const char* const kWayString = "Keep the text among the instructions with CFUNCTION_STRING (cfunction.h)";
const char* const kWaySwitch =
    "Write the switch as a chain of if statements, or keep the recipe's -fno-jump-tables and "
    "-fno-tree-switch-conversion in force";

// Either compiler's build writes a floating constant into the code where it can; one that stays
// data had its address taken or fills a table.
const char* const kWayFloating =
    "add_cfunction writes such a constant into the code where it can, not where its address is taken or it "
    "fills a table: pass the value in as an argument, or keep its bits among the instructions with "
    "CFUNCTION_WORDS (cfunction.h)";

constexpr std::uint32_t kCommon = UINT32_MAX;  // the pseudo section of common symbols

struct Function {
  std::uint32_t section = 0;
  std::uint32_t start = 0, end = 0;
  std::string name;
};

// A reference from code to a piece of no name of its own: the function and where in its section.
struct AnonymousReference {
  std::string function;
  std::string section;
  std::uint32_t offset = 0;
};

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Names in the order of their first appearance, each once, for lists as long as the object's
// functions.
struct NameList {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  void Add(const std::string& name) {
    if (seen.insert(name).second) names.push_back(name);
  }
};

// What the relocations say about one data section.
struct SectionUse {
  bool anonymous = false;  // reached through the section or a label, not an object's symbol
  bool jumpTable = false;  // holds addresses of code
  NameList users;
  std::vector<AnonymousReference> anonymousReferences;
};

bool IsObject(const ObjectSymbol& symbol) { return symbol.Type() == STT_OBJECT || symbol.Type() == STT_TLS; }

// The object's view the findings are made from.
class ObjectView {
 public:
  explicit ObjectView(const ObjectFile& object) : object_(object), held_(object.sections.size() + 1) {
    for (const ObjectSymbol& symbol : object.symbols) {
      if (symbol.Type() == STT_FUNC && symbol.record.st_shndx != SHN_UNDEF && symbol.record.st_shndx < SHN_LORESERVE)
        functions_.push_back({symbol.record.st_shndx, symbol.record.st_value,
                              symbol.record.st_value + symbol.record.st_size, symbol.name});
    }
    // In order of section and start, for FunctionAt's search.
    std::stable_sort(functions_.begin(), functions_.end(), [](const Function& a, const Function& b) {
      return a.section != b.section ? a.section < b.section : a.start < b.start;
    });
    for (const ObjectSymbol& symbol : object.symbols)
      if (IsObject(symbol))
        if (auto home = DataHome(symbol)) held_[*home == kCommon ? object.sections.size() : *home].push_back(&symbol);
  }

  const DataSectionName* DataEntry(std::uint32_t section) const {
    if (section == kCommon) return nullptr;
    if (section == SHN_UNDEF || section >= object_.sections.size()) return nullptr;
    return FindDataSection(object_.sections[section].name);
  }
  bool IsData(std::uint32_t section) const { return section == kCommon || DataEntry(section) != nullptr; }
  bool IsCode(std::uint32_t section) const {
    return section != kCommon && section > 0 && section < object_.sections.size() &&
           (object_.sections[section].header.sh_flags & SHF_EXECINSTR) != 0;
  }
  bool IsFunction(std::string_view name) const {
    return std::any_of(functions_.begin(), functions_.end(), [&](const Function& f) { return f.name == name; });
  }
  // The function whose code holds the offset: of those that start at or before it, the last.
  const Function* FunctionAt(std::uint32_t section, std::uint32_t offset) const {
    auto after = std::upper_bound(functions_.begin(), functions_.end(), std::pair(section, offset),
                                  [](const std::pair<std::uint32_t, std::uint32_t>& key, const Function& f) {
                                    return key.first != f.section ? key.first < f.section : key.second < f.start;
                                  });
    if (after == functions_.begin()) return nullptr;
    const Function& f = *std::prev(after);
    return f.section == section && offset < f.end ? &f : nullptr;
  }
  // The objects whose piece lies in the data section (or kCommon), in symbol order.
  const std::vector<const ObjectSymbol*>& Held(std::uint32_t section) const {
    return held_[section == kCommon ? object_.sections.size() : section];
  }
  // The data section a symbol's piece lies in (kCommon for a common symbol), if any.
  std::optional<std::uint32_t> DataHome(const ObjectSymbol& symbol) const {
    const std::uint16_t home = symbol.record.st_shndx;
    if (IsObject(symbol) && home == SHN_COMMON) return kCommon;
    if (home == SHN_UNDEF || home >= SHN_LORESERVE || !IsData(home)) return std::nullopt;
    if (IsObject(symbol) || symbol.Type() == STT_SECTION || symbol.Type() == STT_NOTYPE) return home;
    return std::nullopt;
  }
  const ObjectFile& object() const { return object_; }

 private:
  const ObjectFile& object_;
  std::vector<Function> functions_;
  std::vector<std::vector<const ObjectSymbol*>> held_;  // by section, kCommon last
};

// A string label of clang's ($.str, $.str.1) or of LLVM's other targets (.L.str).
bool IsStringLabel(std::string_view name) {
  static const std::regex pattern(R"(^(\$|\.L)\.str(\.[0-9]+)?$)");
  return std::regex_match(name.begin(), name.end(), pattern);
}

// The NUL-terminated text at the offset of a section's bytes, quoted.
std::string QuotedAt(const ObjectSection& section, std::uint32_t offset) {
  std::string text;
  for (std::size_t k = offset; k < section.bytes.size() && section.bytes[k] != 0; ++k)
    text += static_cast<char>(section.bytes[k]);
  return "\"" + text + "\"";
}

// Every string of a string section, quoted, as readelf -p lists them.
std::vector<std::string> SectionStrings(const ObjectSection& section) {
  std::vector<std::string> strings;
  std::size_t k = 0;
  while (k < section.bytes.size()) {
    if (section.bytes[k] == 0) {
      ++k;
      continue;
    }
    const std::size_t start = k;
    while (k < section.bytes.size() && section.bytes[k] != 0) ++k;
    strings.push_back(QuotedAt(section, static_cast<std::uint32_t>(start)));
  }
  return strings;
}

// The records' names, looked up by function and by place.
class NameIndex {
 public:
  explicit NameIndex(const SourceNames& names) : names_(names) {
    for (const LocalAggregate& local : names.aggregates) aggregates_[local.function].push_back(&local);
    for (const FunctionStatic& place : names.statics) statics_[{place.section, place.offset}].push_back(&place);
  }
  const std::vector<const LocalAggregate*>& AggregatesOf(const std::string& function) const {
    auto found = aggregates_.find(function);
    return found == aggregates_.end() ? none_ : found->second;
  }
  // The function of the static of that name at the place, or "".
  std::string StaticOwner(const std::string& section, std::uint32_t offset, const std::string& name) const {
    auto found = statics_.find({section, offset});
    if (found != statics_.end())
      for (const FunctionStatic* place : found->second)
        if (place->name == name) return place->function;
    return "";
  }
  const SourceNames& names() const { return names_; }

 private:
  const SourceNames& names_;
  std::map<std::string, std::vector<const LocalAggregate*>> aggregates_;
  std::map<std::pair<std::string, std::uint32_t>, std::vector<const FunctionStatic*>> statics_;
  std::vector<const LocalAggregate*> none_;
};

// The relocations, per data section: who uses it, and whether through names of its own.
std::map<std::uint32_t, SectionUse> SectionUses(const ObjectView& view, std::map<std::string, NameList>& symbolUsers) {
  std::map<std::uint32_t, SectionUse> uses;
  const ObjectFile& object = view.object();
  for (const ObjectRelocation& relocation : object.relocations) {
    const ObjectSymbol& symbol = object.symbols[relocation.symbol];
    const ObjectSection& from = object.sections[relocation.section];
    // Code addresses inside a data section: a table of a switch.
    if (view.IsData(relocation.section)) {
      if (symbol.record.st_shndx < SHN_LORESERVE && view.IsCode(symbol.record.st_shndx))
        uses[relocation.section].jumpTable = true;
      continue;
    }
    if (!from.Allocated()) continue;  // debugging records and the like: no code reaches data there
    const auto target = view.DataHome(symbol);
    if (!target) continue;
    SectionUse& use = uses[*target];
    const bool named = IsObject(symbol);
    if (!named) use.anonymous = true;
    const Function* user = view.FunctionAt(relocation.section, relocation.offset);
    if (!user) continue;
    use.users.Add(user->name);
    if (named) symbolUsers[symbol.name].Add(user->name);
    else use.anonymousReferences.push_back({user->name, from.name, relocation.offset});
  }
  return uses;
}

// The initial values of the local arrays and structures that the references copy ("array buf in
// main"): the aggregate of the function declared on the reference's line; for code of no line
// (clang's copy of the values), the function's only aggregate.
std::vector<std::string> InitialisedLocals(const std::vector<AnonymousReference>& references,
                                           const NameIndex& index) {
  std::vector<std::string> found;
  const SourceNames& names = index.names();
  if (!names.lineAt) return found;
  for (const AnonymousReference& reference : references) {
    const auto line = names.lineAt(reference.section, reference.offset);
    if (!line) continue;
    std::vector<std::string> onLine, inFunction;
    for (const LocalAggregate* local : index.AggregatesOf(reference.function)) {
      const std::string text = local->kind + " " + local->name + " in " + local->function;
      inFunction.push_back(text);
      if (local->line == *line) onLine.push_back(text);
    }
    if (!onLine.empty()) {
      for (const std::string& text : onLine) AddOnce(found, text);
    } else if (*line == 0 && inFunction.size() == 1) {
      AddOnce(found, inFunction.front());
    }
  }
  return found;
}

// The pieces of one data section that the object names, and what the findings need of them.
struct NamedPieces {
  std::vector<std::string> pieces;
  std::vector<std::string> ways;
  bool located = true;  // every piece says the function it belongs to
  bool strings = false; // string constants among them
};

// A function's own static as the compiler names it (GCC "seen.0", clang "main.seen"): its name,
// and the function where the symbol tells it.
struct StaticName {
  std::string name, function;
};
std::optional<StaticName> LocalStatic(const ObjectView& view, const std::string& symbol) {
  static const std::regex gcc(R"(^([A-Za-z_][A-Za-z0-9_]*)\.[0-9]+$)");
  static const std::regex clang(R"(^([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)$)");
  std::smatch match;
  if (std::regex_match(symbol, match, gcc)) return StaticName{match[1], ""};
  if (std::regex_match(symbol, match, clang) && view.IsFunction(match[1].str())) return StaticName{match[2], match[1]};
  return std::nullopt;
}

// Clang's constant of a local's initial values: $__const.main.t, of the local t in main.
std::optional<StaticName> LocalConstant(const std::string& symbol) {
  static const std::regex pattern(R"(^\$?__const\.([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)(\.[0-9]+)?$)");
  std::smatch match;
  if (std::regex_match(symbol, match, pattern)) return StaticName{match[2], match[1]};
  return std::nullopt;
}

NamedPieces PiecesOf(const ObjectView& view, std::uint32_t index, DataKind kind, const SectionUse& use,
                     const std::map<std::string, NameList>& symbolUsers, const NameIndex& names) {
  const ObjectFile& object = view.object();
  const std::vector<const ObjectSymbol*>& held = view.Held(index);
  const bool constant = kind == DataKind::ReadOnly;
  const std::string sectionName = index == kCommon ? "" : object.sections[index].name;

  NamedPieces out;
  for (const ObjectSymbol* symbol : held) {
    const std::string& name = symbol->name;
    const bool local = symbol->Binding() == STB_LOCAL;
    if (name.starts_with("CSWTCH")) {
      out.pieces.push_back("the lookup table of a switch (" + name + ")");
      out.ways.push_back(kWaySwitch);
      out.located = false;
      continue;
    }
    if (local && IsStringLabel(name) && index != kCommon) {
      out.pieces.push_back("the string constant " + QuotedAt(object.sections[index], symbol->record.st_value));
      out.ways.push_back(kWayString);
      out.located = false;
      out.strings = true;
      continue;
    }
    if (auto values = local ? LocalConstant(name) : std::nullopt) {
      std::string what = values->name;
      for (const LocalAggregate* aggregate : names.AggregatesOf(values->function))
        if (aggregate->name == values->name) what = aggregate->kind + " " + values->name;
      out.pieces.push_back("the initial values of the local " + what + " in " + values->function);
      out.ways.push_back(kWayLocalArray);
      continue;
    }
    auto stat = local ? LocalStatic(view, name) : std::nullopt;
    if (!stat) {
      out.pieces.push_back(std::string(constant ? "the constant " : "the variable ") + name);
      out.ways.push_back(constant ? kWayConstant : kWayVariable);
      out.located = false;
      continue;
    }
    // GCC's name does not tell the function: the debugging records do, or the users of the
    // symbol, or of its section when the static is all the section holds (references reach it
    // through the section).
    std::string owner = stat->function;
    if (owner.empty()) owner = names.StaticOwner(sectionName, symbol->record.st_value, stat->name);
    if (owner.empty()) {
      if (auto users = symbolUsers.find(name); users != symbolUsers.end()) owner = JoinWords(users->second.names);
      else if (held.size() == 1 && !use.users.names.empty()) owner = JoinWords(use.users.names);
    }
    const std::string what = constant ? "the static constant " : "the static variable ";
    if (owner.empty()) {
      out.pieces.push_back(what + stat->name + " of a function");
      out.located = false;
    } else {
      out.pieces.push_back(what + stat->name + " in " + owner);
    }
    out.ways.push_back(constant ? kWayConstant : kWayVariable);
  }
  return out;
}

// The pieces of a section that the object does not name: strings, floating constants, the
// initial values of locals, a switch's table.
void AddAnonymousPieces(const ObjectSection& section, DataKind kind, const SectionUse& use, const NameIndex& names,
                        NamedPieces& out) {
  static const std::regex floating(R"(^\.rodata\.cst(4|8|16)$)");
  const bool stringSection = section.name.find(".str") != std::string::npos;
  if (use.jumpTable) {
    out.pieces.push_back("the jump table of a switch");
    out.ways.push_back(kWaySwitch);
    out.located = false;
    return;
  }
  // The assembler turns references to local symbols into references to their section, so a
  // named piece also shows up as an anonymous one: only strings are told apart.
  if (!out.pieces.empty() && !(use.anonymous && stringSection && !out.strings)) return;
  std::smatch match;
  if (stringSection) {
    const auto strings = SectionStrings(section);
    if (strings.size() == 1) out.pieces.push_back("the string constant " + strings.front());
    else if (strings.size() > 1) out.pieces.push_back("the string constants " + JoinWords(strings));
    else out.pieces.push_back("a string constant");
    out.ways.push_back(kWayString);
    out.located = false;
  } else if (std::regex_match(section.name, match, floating)) {
    // GCC's pool of floating constants, one entry per distinct value.
    const std::uint32_t count = section.header.sh_size / std::stoul(match[1].str());
    out.pieces.push_back(count > 1 ? std::to_string(count) + " floating constants" : "a floating constant");
    out.ways.push_back(kWayFloating);
    out.located = false;
  } else if (kind == DataKind::ReadOnly) {
    const auto locals = InitialisedLocals(use.anonymousReferences, names);
    for (const std::string& local : locals) out.pieces.push_back("the initial values of the local " + local);
    if (!locals.empty()) {
      out.ways.push_back(kWayLocalArray);
    } else {
      out.pieces.push_back("a constant");
      out.ways.push_back(kWayConstant);
      out.located = false;
    }
  } else {
    out.pieces.push_back("a variable");
    out.ways.push_back(kWayVariable);
    out.located = false;
  }
}

}  // namespace

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) text += k + 1 == words.size() ? " and " : ", ";
    text += words[k];
  }
  return text;
}

std::vector<DataFinding> FindData(const ObjectFile& object, const SourceNames& names) {
  const ObjectView view(object);
  const NameIndex lookup(names);
  std::map<std::string, NameList> symbolUsers;
  auto uses = SectionUses(view, symbolUsers);

  std::vector<std::uint32_t> indices;
  for (std::uint32_t k = 1; k < object.sections.size(); ++k)
    if (view.DataEntry(k)) indices.push_back(k);
  indices.push_back(kCommon);

  std::vector<DataFinding> findings;
  for (std::uint32_t index : indices) {
    const bool common = index == kCommon;
    const DataSectionName* entry = view.DataEntry(index);
    const DataKind kind = common ? DataKind::ZeroFilled : entry->kind;
    const SectionUse& use = uses[index];
    NamedPieces pieces = PiecesOf(view, index, kind, use, symbolUsers, lookup);
    if (common && pieces.pieces.empty()) continue;
    if (!common && object.sections[index].header.sh_size == 0 && pieces.pieces.empty()) continue;
    if (!common) AddAnonymousPieces(object.sections[index], kind, use, lookup, pieces);

    DataFinding finding;
    finding.family = common ? ".bss" : std::string(entry->name);
    finding.pieces = std::move(pieces.pieces);
    if (!pieces.located) finding.users = use.users.names;
    for (const std::string& way : pieces.ways) AddOnce(finding.ways, way);
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::string FindingText(const std::string& source, const DataFinding& finding) {
  std::string text = source + ": " + finding.family + " holds " + JoinWords(finding.pieces);
  if (!finding.users.empty()) text += " used by " + JoinWords(finding.users);
  text += ": a CFunction cannot hold data";
  for (const std::string& way : finding.ways) text += ". " + way;
  return text;
}

}  // namespace cfconv::objects

// Reading: the ELF file into memory, its sections prepared (object_layout), then one walk over
// every compile unit's line table and tree of entries, which fills the plain records.
#include "debug_info.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "object_layout.h"

namespace cfconv::debuginfo {
namespace {

// No CFunction image comes near this; a larger file is not one.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;
// Types nest this deep at most (a malformed file may make them a loop).
constexpr int kMaxTypeDepth = 24;
// Scopes nest this deep at most.
constexpr int kMaxScopeDepth = 64;

struct ElfCloser {
  void operator()(Elf* elf) const { elf_end(elf); }
};
struct DwarfCloser {
  void operator()(Dwarf* dwarf) const { dwarf_end(dwarf); }
};

// Passing -1 asks libdw for the text of its most recent error, so this must be called right after
// the failing call, before another libdw call can replace that error.
std::string LibdwMessage() {
  const char* text = dwarf_errmsg(-1);
  return text != nullptr ? text : "unknown libdw error";
}

// The walk's state: the records being filled and the index of each file path.
class Walk {
 public:
  explicit Walk(DebugInfo& info) : info_(info) {}

  // Sets the per-unit state before it walks the unit: FileIndex joins relative paths to folder_,
  // and CallSite looks file numbers up in files_. Both would otherwise still hold the previous
  // unit's values. A unit whose file table cannot be read is still walked; its inlined calls then
  // keep kNoFile as the file of their call site.
  void CompileUnit(Dwarf_Die& unit) {
    Dwarf_Attribute attribute;
    const char* folder = dwarf_formstring(dwarf_attr(&unit, DW_AT_comp_dir, &attribute));
    folder_ = folder != nullptr ? folder : "";
    files_ = nullptr;
    fileCount_ = 0;
    if (dwarf_getsrcfiles(&unit, &files_, &fileCount_) != 0) files_ = nullptr;
    Lines(unit);
    Scope(unit, -1, 0, 0);
  }

 private:
  // Turns a path from the records into an index into info_.files and adds the file at its first
  // appearance. With the folder "/w/app", the paths "app.c" and "src/../app.c" both become
  // "/w/app/app.c" and so share one index, also across compile units. The index offered to
  // try_emplace is the size before the push, which is where the new entry lands.
  std::uint32_t FileIndex(const char* path) {
    if (path == nullptr || *path == '\0') return kNoFile;
    std::filesystem::path full(path);
    if (full.is_relative() && !folder_.empty()) full = std::filesystem::path(folder_) / full;
    std::string text = full.lexically_normal().string();
    auto [found, added] = index_.try_emplace(text, static_cast<std::uint32_t>(info_.files.size()));
    if (added) info_.files.push_back({text, std::filesystem::path(text).filename().string()});
    return found->second;
  }

  // Appends the unit's rows in the order of its table; SortRecords brings the rows of all units
  // into address order later. A unit without a readable line table adds nothing and is no error.
  void Lines(Dwarf_Die& unit) {
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_getsrclines(&unit, &lines, &count) != 0) return;
    for (std::size_t i = 0; i < count; ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Dwarf_Addr address = 0;
      int number = 0;
      int column = 0;
      bool statement = false;
      bool end = false;
      // A row without an address cannot be placed and is dropped. The getters that follow go
      // unchecked: where one fails, its value stays at the 0 or false set above.
      if (line == nullptr || dwarf_lineaddr(line, &address) != 0) continue;
      dwarf_lineno(line, &number);
      dwarf_linecol(line, &column);
      dwarf_linebeginstatement(line, &statement);
      dwarf_lineendsequence(line, &end);
      LineRow row;
      row.address = static_cast<std::uint32_t>(address);
      row.place = {FileIndex(dwarf_linesrc(line, nullptr, nullptr)), static_cast<std::uint32_t>(std::max(number, 0)),
                   static_cast<std::uint32_t>(std::max(column, 0))};
      row.isStmt = statement;
      row.endSequence = end;
      info_.lines.push_back(row);
    }
  }

  // The line decides: without one the whole place is the default, not known. A missing column only
  // leaves the column 0.
  SourcePlace Declared(Dwarf_Die& die) {
    int line = 0;
    int column = 0;
    if (dwarf_decl_line(&die, &line) != 0) return {};
    dwarf_decl_column(&die, &column);
    return {FileIndex(dwarf_decl_file(&die)), static_cast<std::uint32_t>(std::max(line, 0)),
            static_cast<std::uint32_t>(std::max(column, 0))};
  }

  // The call's file is a number in the unit's own file table, not an index into info_.files, so it
  // is checked against fileCount_, looked up in files_ and passed through FileIndex. libdw's form
  // readers fail on a null attribute, so an absent attribute and an unreadable one take the same
  // path: no line gives an unknown place, no file leaves kNoFile.
  SourcePlace CallSite(Dwarf_Die& die) {
    Dwarf_Attribute attribute;
    Dwarf_Word file = 0;
    Dwarf_Word line = 0;
    Dwarf_Word column = 0;
    if (dwarf_formudata(dwarf_attr(&die, DW_AT_call_line, &attribute), &line) != 0) return {};
    dwarf_formudata(dwarf_attr(&die, DW_AT_call_column, &attribute), &column);
    SourcePlace place{kNoFile, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
    if (files_ != nullptr && dwarf_formudata(dwarf_attr(&die, DW_AT_call_file, &attribute), &file) == 0 &&
        file < fileCount_)
      place.file = FileIndex(dwarf_filesrc(files_, file, nullptr, nullptr));
    return place;
  }

  // Collects the address ranges of an entry, whether it has one low/high pair or a range list.
  // dwarf_ranges returns the offset to continue from, 0 at the end and a negative value on
  // failure, so a failure ends the loop and keeps the ranges read so far. Empty and reversed
  // ranges are dropped.
  static std::vector<AddressRange> Ranges(Dwarf_Die& die) {
    std::vector<AddressRange> ranges;
    Dwarf_Addr base = 0;
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    for (ptrdiff_t offset = 0; (offset = dwarf_ranges(&die, offset, &base, &low, &high)) > 0;) {
      if (high > low && high <= UINT32_MAX + std::uint64_t{1})
        ranges.push_back({static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high)});
      // Bounds the work on a malformed list: the loop ends when the 4097th range has been stored.
      if (ranges.size() > 4096) break;
    }
    // FunctionRecord::ranges is promised to be ascending, and Function takes the front one's low
    // end as the fallback entry address.
    std::sort(ranges.begin(), ranges.end(), [](const AddressRange& a, const AddressRange& b) { return a.low < b.low; });
    return ranges;
  }

  // dwarf_diename also follows an entry's abstract origin, which is how an inlined copy, having no
  // name of its own, gets the name of its function. An unnamed entry gives an empty string.
  static std::string Name(Dwarf_Die& die) {
    const char* name = dwarf_diename(&die);
    return name != nullptr ? name : "";
  }

  // A missing attribute, or one that is not a flag, reads as false.
  static bool Flag(Dwarf_Die& die, unsigned attributeName) {
    Dwarf_Attribute attribute;
    bool value = false;
    return dwarf_attr_integrate(&die, attributeName, &attribute) != nullptr && dwarf_formflag(&attribute, &value) == 0 &&
           value;
  }

  // The type an entry's DW_AT_type names, as kind, size and text.
  static TypeFacts Facts(Dwarf_Die* type, int depth) {
    TypeFacts facts;
    // DWARF writes void by leaving DW_AT_type out, so TypeOf gives null for a void pointer's
    // target and that null becomes a Void type here.
    if (type == nullptr) {
      facts.kind = TypeKind::Void;
      facts.text = "void";
      return facts;
    }
    // The text comes from the type as declared, the kind and size from the type with typedefs and
    // qualifiers peeled off. A typedef u32 of a 4-byte unsigned int gives the text "u32" with kind
    // Integer and size 4. When peeling fails, the text is kept and the kind stays Unknown.
    facts.text = Spelling(type, depth);
    Dwarf_Die peeled;
    if (dwarf_peel_type(type, &peeled) != 0) return facts;
    Dwarf_Attribute attribute;
    Dwarf_Word value = 0;
    switch (dwarf_tag(&peeled)) {
      case DW_TAG_base_type:
        dwarf_formudata(dwarf_attr(&peeled, DW_AT_encoding, &attribute), &value);
        switch (value) {
          case DW_ATE_float: facts.kind = TypeKind::Float; break;
          case DW_ATE_boolean: facts.kind = TypeKind::Boolean; break;
          case DW_ATE_signed_char:
          case DW_ATE_unsigned_char: facts.kind = TypeKind::Character; break;
          default: facts.kind = TypeKind::Integer; break;
        }
        facts.isSigned = value == DW_ATE_signed || value == DW_ATE_signed_char;
        break;
      case DW_TAG_pointer_type:
      case DW_TAG_reference_type: facts.kind = TypeKind::Pointer; break;
      case DW_TAG_array_type: facts.kind = TypeKind::Array; break;
      case DW_TAG_structure_type:
      case DW_TAG_class_type: facts.kind = TypeKind::Structure; break;
      case DW_TAG_union_type: facts.kind = TypeKind::Union; break;
      case DW_TAG_enumeration_type: facts.kind = TypeKind::Enumeration; break;
      case DW_TAG_subroutine_type: facts.kind = TypeKind::Function; break;
      case DW_TAG_unspecified_type: facts.kind = TypeKind::Void; break;
      default: break;
    }
    Dwarf_Word size = 0;
    // A pointer entry may leave its size out, in which case the address size of its compile unit
    // stands in. If that cannot be had either, the size is 0, not known.
    if (facts.kind == TypeKind::Pointer) {
      int bytes = dwarf_bytesize(&peeled);
      if (bytes <= 0) {
        Dwarf_Die unit;
        std::uint8_t addressSize = 4;
        if (dwarf_diecu(&peeled, &unit, &addressSize, nullptr) != nullptr) bytes = addressSize;
      }
      facts.size = static_cast<std::uint32_t>(std::max(bytes, 0));
    } else if (facts.kind != TypeKind::Function && dwarf_aggregate_size(&peeled, &size) == 0) {
      facts.size = static_cast<std::uint32_t>(size);
    }
    return facts;
  }

  // The returned pointer is null or refers to the caller's result, so result must live as long as
  // the pointer is used. Null stands for an entry without a type.
  static Dwarf_Die* TypeOf(Dwarf_Die& die, Dwarf_Die& result) {
    Dwarf_Attribute attribute;
    if (dwarf_attr_integrate(&die, DW_AT_type, &attribute) == nullptr) return nullptr;
    return dwarf_formref_die(&attribute, &result);
  }

  // The type as C spells it, near enough for a message: "const char *", "basic_float *".
  static std::string Spelling(Dwarf_Die* type, int depth) {
    if (type == nullptr) return "void";
    if (depth > kMaxTypeDepth) return "?";
    Dwarf_Die inner;
    Dwarf_Die* target = TypeOf(*type, inner);
    const std::string name = Name(*type);
    // Places a qualifier by what it applies to. For a pointer to const char the target is "char",
    // giving "const char", and the pointer case adds " *". For a const pointer to char the target
    // is "char *", which ends in a star, so the qualifier goes behind it: "char * const".
    auto qualified = [&](const char* qualifier) {
      std::string text = Spelling(target, depth + 1);
      return !text.empty() && text.back() == '*' ? text + " " + qualifier : std::string(qualifier) + " " + text;
    };
    switch (dwarf_tag(type)) {
      case DW_TAG_base_type:
      case DW_TAG_typedef:
      case DW_TAG_unspecified_type: return name.empty() ? "?" : name;
      case DW_TAG_pointer_type:
      case DW_TAG_reference_type: {
        std::string text = Spelling(target, depth + 1);
        return !text.empty() && text.back() == '*' ? text + "*" : text + " *";
      }
      case DW_TAG_const_type: return qualified("const");
      case DW_TAG_volatile_type: return qualified("volatile");
      case DW_TAG_restrict_type: return qualified("restrict");
      case DW_TAG_atomic_type: return qualified("_Atomic");
      case DW_TAG_structure_type: return "struct " + (name.empty() ? "<anonymous>" : name);
      case DW_TAG_class_type: return "class " + (name.empty() ? "<anonymous>" : name);
      case DW_TAG_union_type: return "union " + (name.empty() ? "<anonymous>" : name);
      case DW_TAG_enumeration_type: return "enum " + (name.empty() ? "<anonymous>" : name);
      // The length is the total size divided by the element's size: 12 bytes of 4-byte int give
      // "int[3]". If either size cannot be found, or the element's is 0, the brackets stay empty,
      // as in "char[]".
      case DW_TAG_array_type: {
        std::string text = Spelling(target, depth + 1) + "[";
        Dwarf_Word size = 0;
        Dwarf_Word element = 0;
        Dwarf_Die peeled;
        if (dwarf_aggregate_size(type, &size) == 0 && target != nullptr && dwarf_peel_type(target, &peeled) == 0 &&
            dwarf_aggregate_size(&peeled, &element) == 0 && element != 0)
          text += std::to_string(size / element);
        return text + "]";
      }
      case DW_TAG_subroutine_type: return "function";
      default: return "?";
    }
  }

  // Adds one level of target to the facts. The target is taken from the peeled type, so a typedef
  // that names a pointer still shows what it points to. The target is a plain TypeFacts, so for a
  // pointer to a pointer the inner target appears only in its text.
  static TypeSummary Summary(Dwarf_Die& die) {
    Dwarf_Die typeDie;
    Dwarf_Die* type = TypeOf(die, typeDie);
    TypeSummary summary;
    static_cast<TypeFacts&>(summary) = Facts(type, 0);
    if (type == nullptr || (summary.kind != TypeKind::Pointer && summary.kind != TypeKind::Array)) return summary;
    Dwarf_Die peeled;
    Dwarf_Die targetDie;
    if (dwarf_peel_type(type, &peeled) == 0) summary.target = Facts(TypeOf(peeled, targetDie), 1);
    return summary;
  }

  // The address of static storage, from a location that is one DW_OP_addr (or DW_OP_addrx).
  static std::optional<std::uint32_t> StaticAddress(Dwarf_Die& die) {
    Dwarf_Attribute attribute;
    if (dwarf_attr(&die, DW_AT_location, &attribute) == nullptr) return std::nullopt;
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    if (dwarf_getlocation(&attribute, &ops, &count) != 0 || count == 0) return std::nullopt;
    if (ops[0].atom == DW_OP_addr) return static_cast<std::uint32_t>(ops[0].number);
    // These operations carry an index into the address table, not an address, so libdw has to
    // resolve the operand before it can be read as one.
    if (ops[0].atom == DW_OP_addrx || ops[0].atom == DW_OP_GNU_addr_index) {
      Dwarf_Attribute result;
      Dwarf_Addr address = 0;
      if (dwarf_getlocation_attr(&attribute, &ops[0], &result) == 0 && dwarf_formaddr(&result, &address) == 0)
        return static_cast<std::uint32_t>(address);
    }
    return std::nullopt;
  }

  // The caller passes a first guess at the storage, which the records refine. A Local with a fixed
  // address is a static inside a function and becomes FunctionStatic; a Global that is not marked
  // external becomes FileStatic. Parameters keep their storage and are not asked for an address.
  void AddVariable(Dwarf_Die& die, Storage storage, const std::string& function) {
    if (Flag(die, DW_AT_declaration)) return;  // the definition is elsewhere
    Variable variable;
    variable.name = Name(die);
    variable.function = function;
    variable.declared = Declared(die);
    variable.type = Summary(die);
    variable.constantValue = dwarf_hasattr(&die, DW_AT_const_value) != 0;
    if (storage != Storage::Parameter) {
      variable.address = StaticAddress(die);
      if (storage == Storage::Local && variable.address) storage = Storage::FunctionStatic;
      if (storage == Storage::Global && !Flag(die, DW_AT_external)) storage = Storage::FileStatic;
    }
    variable.storage = storage;
    info_.variables.push_back(std::move(variable));
  }

  // Records a function that has code, its parameters, and then what lies inside it. Each parameter
  // goes both into the function's own list and into the variables; Scope therefore skips the
  // parameters it meets directly in a function, which would otherwise be recorded twice.
  void Function(Dwarf_Die& die) {
    FunctionRecord function;
    function.ranges = Ranges(die);
    if (function.ranges.empty()) return;  // a declaration, or an inline function's abstract copy
    function.name = Name(die);
    // The lowest address is only the fallback. A function split over several ranges need not start
    // in the lowest one, so the entry address from the records replaces it when it can be read and
    // fits 32 bits.
    function.entry = function.ranges.front().low;
    Dwarf_Addr entry = 0;
    if (dwarf_entrypc(&die, &entry) == 0 && entry <= UINT32_MAX) function.entry = static_cast<std::uint32_t>(entry);
    function.declared = Declared(die);
    function.external = Flag(die, DW_AT_external);
    Dwarf_Die typeDie;
    if (TypeOf(die, typeDie) != nullptr) function.returnType = Summary(die);
    const auto index = static_cast<std::uint32_t>(info_.functions.size());
    Dwarf_Die child;
    if (dwarf_child(&die, &child) == 0) {
      do {
        if (dwarf_tag(&child) == DW_TAG_formal_parameter) {
          function.parameters.push_back({Name(child), Summary(child), Declared(child)});
          AddVariable(child, Storage::Parameter, function.name);
        } else if (dwarf_tag(&child) == DW_TAG_unspecified_parameters) {
          function.variadic = true;
        }
      } while (dwarf_siblingof(&child, &child) == 0);
    }
    // The record must be in info_.functions before Scope runs, because Scope looks the owner's
    // name up by this index. The move also empties the local record, so nothing may read it
    // afterwards.
    info_.functions.push_back(std::move(function));
    Scope(die, static_cast<int>(index), 0, 1);
  }

  // The entries inside a compile unit, a function, a block or an inlined copy. function: the
  // index of the function they are in (-1 at file scope); inlined: how deep inside inlined
  // copies they are.
  void Scope(Dwarf_Die& scope, int function, std::uint32_t inlined, int depth) {
    // Deeper entries are left out without an error. Blocks and inlined copies both count towards
    // this depth, while the inlined count grows with inlined copies alone.
    if (depth > kMaxScopeDepth) return;
    Dwarf_Die child;
    if (dwarf_child(&scope, &child) != 0) return;
    const std::string owner = function >= 0 ? info_.functions[static_cast<std::size_t>(function)].name : "";
    do {
      switch (dwarf_tag(&child)) {
        case DW_TAG_subprogram:
          if (function < 0) Function(child);
          break;
        case DW_TAG_variable:
          // The owner is the function whose code this is, even inside an inlined copy: a local of
          // square, inlined into main, is recorded under main.
          AddVariable(child, function < 0 ? Storage::Global : Storage::Local, owner);
          break;
        case DW_TAG_formal_parameter:
          if (inlined > 0) AddVariable(child, Storage::Parameter, owner);
          break;
        case DW_TAG_lexical_block: Scope(child, function, inlined, depth + 1); break;
        case DW_TAG_inlined_subroutine:
          // If main contains a copy of square, and that a copy of a third function, they get depth
          // 1 and 2, both with main as caller. A copy without code is not recorded, but its
          // contents are still walked and still count it as a level.
          if (function >= 0) {
            InlinedCall call{Name(child), Ranges(child), CallSite(child), static_cast<std::uint32_t>(function),
                             inlined + 1};
            if (!call.ranges.empty()) info_.inlinedCalls.push_back(std::move(call));
            Scope(child, function, inlined + 1, depth + 1);
          }
          break;
        default: break;
      }
    } while (dwarf_siblingof(&child, &child) == 0);
  }

  // The record being filled; it belongs to the caller and must outlive the walk.
  DebugInfo& info_;
  // Maps a normalized full path to its position in info_.files. It is kept across units, so a
  // header used by several of them is listed once.
  std::map<std::string, std::uint32_t> index_;
  std::string folder_;
  // The current unit's file table, null when it has none that can be read. libdw owns it, so it is
  // valid only while the Dwarf handle is open.
  Dwarf_Files* files_ = nullptr;
  std::size_t fileCount_ = 0;
};

// Rows in address order; at one address an end of sequence goes before the rows that start
// the next sequence there, and the rows of one sequence keep their order.
void SortRecords(DebugInfo& info) {
  std::stable_sort(info.lines.begin(), info.lines.end(), [](const LineRow& a, const LineRow& b) {
    if (a.address != b.address) return a.address < b.address;
    return a.endSequence && !b.endSequence;
  });
  // Inlined calls refer to functions by index, so the sort goes through a permutation that can be
  // inverted. Entries 0x30, 0x10, 0x20 give the order {1, 2, 0} and the positions {2, 0, 1}: a
  // call whose caller was 0 now has caller 2.
  std::vector<std::uint32_t> order(info.functions.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return info.functions[a].entry < info.functions[b].entry; });
  std::vector<std::uint32_t> position(order.size());
  std::vector<FunctionRecord> sorted;
  sorted.reserve(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    position[order[i]] = i;
    sorted.push_back(std::move(info.functions[order[i]]));
  }
  info.functions = std::move(sorted);
  // The callers must be renumbered before the calls are sorted, since the sort is by the new
  // caller index and then by depth.
  for (InlinedCall& call : info.inlinedCalls) call.caller = position[call.caller];
  std::stable_sort(info.inlinedCalls.begin(), info.inlinedCalls.end(), [](const InlinedCall& a, const InlinedCall& b) {
    return a.caller != b.caller ? a.caller < b.caller : a.depth < b.depth;
  });
}

// Tells a file without records, which is a valid result, from one whose records cannot be read,
// which is an error. A section whose header cannot be read is passed over.
bool HasDebugInfo(Elf* elf) {
  std::size_t strings = 0;
  if (elf_getshdrstrndx(elf, &strings) != 0) return false;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header{};
    if (gelf_getshdr(scn, &header) == nullptr) continue;
    const char* name = elf_strptr(elf, strings, header.sh_name);
    if (name != nullptr && std::string_view(name) == ".debug_info") return true;
  }
  return false;
}

// The order matters: sections are prepared before libdw opens the file, so that it reads the
// relocated records of an object. Sections and symbols are filled before the check for records, so
// a file without any still returns both.
DebugResult<DebugInfo> ReadRecords(std::vector<std::uint8_t>& bytes, const std::string& name) {
  // libelf requires this call before any other use of the library.
  elf_version(EV_CURRENT);
  // elf_memory works on the buffer itself without a copy, so bytes must stay alive and must not be
  // resized while the handle is open.
  std::unique_ptr<Elf, ElfCloser> elf(elf_memory(reinterpret_cast<char*>(bytes.data()), bytes.size()));
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) return Unexpected(DebugError{name + ": not an ELF file"});
  DebugInfo info;
  auto sections = PrepareSections(elf.get(), name, info.relocatable);
  if (!sections) return Unexpected(std::move(sections.error()));
  info.sections = std::move(*sections);
  info.symbols = ReadFunctionSymbols(elf.get(), info.sections, info.relocatable);

  if (!HasDebugInfo(elf.get())) return info;  // no records: nothing to tell
  // Declared after elf and therefore closed before it, as libdw still uses the Elf handle.
  // dwarf_end leaves a handle that was passed in open, so ElfCloser remains the one to end it.
  std::unique_ptr<Dwarf, DwarfCloser> dwarf(dwarf_begin_elf(elf.get(), DWARF_C_READ, nullptr));
  if (!dwarf) return Unexpected(DebugError{name + ": its debugging records cannot be read: " + LibdwMessage()});
  Walk walk(info);
  Dwarf_Off offset = 0;
  Dwarf_Off next = 0;
  std::size_t headerSize = 0;
  int status = 0;
  // dwarf_nextcu returns 0 for a unit, a positive value at the end and a negative one on failure,
  // hence the check after the loop. The unit's top entry follows its header: a unit at offset 0
  // with an 11-byte header has it at 11. Any failure discards what was read before.
  while ((status = dwarf_nextcu(dwarf.get(), offset, &next, &headerSize, nullptr, nullptr, nullptr)) == 0) {
    Dwarf_Die unit;
    if (dwarf_offdie(dwarf.get(), offset + headerSize, &unit) == nullptr)
      return Unexpected(DebugError{name + ": a compile unit cannot be read: " + LibdwMessage()});
    walk.CompileUnit(unit);
    offset = next;
  }
  if (status < 0) return Unexpected(DebugError{name + ": its debugging records cannot be read: " + LibdwMessage()});
  // Sorting has to wait for the last unit, because the walk refers to functions by their position
  // in the unsorted table.
  SortRecords(info);
  return info;
}

}  // namespace

DebugResult<DebugInfo> ReadDebugInfo(std::span<const std::uint8_t> bytes, const std::string& name) {
  // libelf reads from memory of ours, which the relocation of an object's records writes.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  return ReadRecords(copy, name);
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. A file
// that yields fewer bytes than its size said is an error. An empty file gets through to
// ReadRecords, which reports that it is not an ELF file.
DebugResult<DebugInfo> ReadDebugInfo(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Unexpected(DebugError{path + ": " + error.message()});
  if (size > kMaxFileBytes) return Unexpected(DebugError{path + ": larger than 256 MiB: not a CFunction image"});
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Unexpected(DebugError{path + ": cannot be read"});
  return ReadRecords(bytes, path);
}

}  // namespace cfconv::debuginfo

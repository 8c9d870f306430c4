// The C source behind a CFunction image or object, from its DWARF records, read with elfutils'
// libdw.
//
// ReadDebugInfo reads one ELF file, a linked image or a relocatable object, once, and keeps what
// its records say as plain records; nothing of libdw or libelf outlives the call, so a DebugInfo
// is a value that any part of the program may keep, copy and query. A file without DWARF records
// reads as a DebugInfo with empty tables, not as an error. What it offers:
//
//  - files: every source file the records name, by full path and by file name (`SourceFile`);
//  - lines: the line table of every compile unit, in address order, one `LineRow` for each
//    address where a line starts (file, line, column, is_stmt, end of a sequence); `LineAt`
//    gives the row in force at an address, as a debugger picks it;
//  - functions: every function with code (`FunctionRecord`): name, address ranges, entry, the
//    place of its definition, external or static, its return type and each parameter with its
//    type (and a pointer's target type); `FunctionAt`, `FindFunction`;
//  - inlined calls: each inlined copy of a function, its ranges, its call site and its depth;
//    `Locate` gives the whole chain for an address, innermost first (`AddressSource`), and
//    `PlaceText` the line a message shows: "app.c:11 in main",
//    "app.c:4 in square, inlined into main at app.c:9";
//  - variables: globals, file statics, a function's statics, its locals and parameters: name,
//    function, the place of the declaration, the type, the address of static storage;
//  - symbols: every function symbol of the ELF symbol table (runtime helpers, whose code has
//    no records, too): name, address, size, global; `SymbolAt` names the code at an address;
//  - sections: where each section holding code or data lies (`SectionOf`, `AddressOf`). A linked
//    image has its own addresses. An object's sections all start at 0, so the reader lays them
//    out one after another (in section order, each at its alignment) and applies the object's
//    relocations of its DWARF sections to that layout: every address in the records of an
//    object is then one of that layout, and `SectionOf` turns it back into section and offset
//    (".text" + 0x34, ".bss" + 0).
//
// Not in the records, so not here: string and floating constants have no names in DWARF; the
// line and function of the instruction that uses one are `Locate` of its address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace cfconv::debuginfo {

// Why a file's records cannot be read: the whole sentence, naming the file.
struct DebugError {
  std::string message;
};

template <typename T>
using DebugResult = Expected<T, DebugError>;

inline constexpr std::uint32_t kNoFile = UINT32_MAX;

struct SourceFile {
  std::string path;  // as the records give it, joined to the compile's folder when relative
  std::string name;  // its last component ("app.c"): what messages show
};

// A place in the source: an index into DebugInfo::files and a line (0: not known).
struct SourcePlace {
  std::uint32_t file = kNoFile;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool Known() const { return file != kNoFile && line != 0; }
  bool operator==(const SourcePlace&) const = default;
};

// One row of the line table: from `address` on, the code is of `place`, up to the next row.
struct LineRow {
  std::uint32_t address = 0;
  SourcePlace place;
  bool isStmt = false;       // a statement starts here (where a debugger stops for the line)
  bool endSequence = false;  // the first address after a sequence of code: no line here
};

struct AddressRange {
  std::uint32_t low = 0;
  std::uint32_t high = 0;  // one past the last byte
  bool Contains(std::uint32_t address) const { return address >= low && address < high; }
};

enum class TypeKind : std::uint8_t {
  Unknown,
  Void,
  Integer,
  Character,  // char, signed char, unsigned char
  Boolean,
  Float,      // float, double, long double
  Pointer,
  Array,
  Structure,
  Union,
  Enumeration,
  Function,
};

// A type with typedefs and qualifiers looked through for kind and size; text is the type as
// the source spells it ("basic_float *", "const char *", "unsigned int").
struct TypeFacts {
  TypeKind kind = TypeKind::Unknown;
  std::uint32_t size = 0;  // bytes; 0 when not known (void, a function)
  bool isSigned = false;
  std::string text;
};

struct TypeSummary : TypeFacts {
  std::optional<TypeFacts> target;  // what a pointer points to, an array's element
};

struct Parameter {
  std::string name;  // empty for an unnamed one
  TypeSummary type;
  SourcePlace declared;
};

struct FunctionRecord {
  std::string name;
  std::vector<AddressRange> ranges;  // ascending
  std::uint32_t entry = 0;           // the first instruction (the lowest address)
  SourcePlace declared;              // the line of the definition
  bool external = false;             // not static
  std::optional<TypeSummary> returnType;  // nothing: void
  std::vector<Parameter> parameters;
  bool variadic = false;
  bool Contains(std::uint32_t address) const;
};

struct InlinedCall {
  std::string function;              // the function inlined
  std::vector<AddressRange> ranges;
  SourcePlace callSite;              // where the caller calls it
  std::uint32_t caller = 0;          // index into DebugInfo::functions: the function its code is in
  std::uint32_t depth = 1;           // 1: called by that function itself; 2: inside a depth-1 copy
};

enum class Storage : std::uint8_t {
  Global,          // external, at file scope
  FileStatic,      // static at file scope
  FunctionStatic,  // static inside a function
  Local,           // automatic, inside a function
  Parameter,
};

struct Variable {
  std::string name;
  std::string function;  // the function it belongs to; empty at file scope
  Storage storage = Storage::Global;
  SourcePlace declared;
  TypeSummary type;
  std::optional<std::uint32_t> address;  // static storage: where it lies
  bool constantValue = false;            // the records give its value instead of a place
};

struct SectionLayout {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t index = 0;  // in the ELF section header table
};

// A function symbol of the ELF symbol table.
struct FunctionSymbol {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  bool global = false;
};

struct SectionPlace {
  std::string section;
  std::uint32_t offset = 0;
};

// One frame of the C place of an address: the function and the line in it.
struct SourceFrame {
  std::string function;
  SourcePlace place;
};

// The C place of an address, innermost first: frames[0] is the function whose code it is (an
// inlined one where the records say so) with the address's line; each further frame is the
// function it is inlined into, at the call site. Empty when the records know nothing of it.
struct AddressSource {
  std::vector<SourceFrame> frames;
  bool Known() const { return !frames.empty() && frames.front().place.Known(); }
};

struct DebugInfo {
  bool relocatable = false;          // read from an object: addresses are of the reader's layout
  std::vector<SourceFile> files;
  std::vector<LineRow> lines;        // address order
  std::vector<FunctionRecord> functions;  // entry order
  std::vector<InlinedCall> inlinedCalls;  // by caller, then outermost first
  std::vector<Variable> variables;        // in the order of the records
  std::vector<SectionLayout> sections;    // address order; only sections that are loaded
  std::vector<FunctionSymbol> symbols;    // address order
  bool HasLines() const { return !lines.empty(); }
};

// Reads the records of the ELF file at path, or of its bytes (name: the file's name for errors).
DebugResult<DebugInfo> ReadDebugInfo(const std::string& path);
DebugResult<DebugInfo> ReadDebugInfo(std::span<const std::uint8_t> bytes, const std::string& name);

// The row in force at an address (nullptr: no line records cover it). Of several rows at one
// address, the last that starts a statement, else the last.
const LineRow* LineAt(const DebugInfo& info, std::uint32_t address);

// The function whose code holds the address; the one of that name; nullptr when none.
const FunctionRecord* FunctionAt(const DebugInfo& info, std::uint32_t address);
const FunctionRecord* FindFunction(const DebugInfo& info, std::string_view name);

// The function symbol whose code holds the address (its size, or up to the next symbol when it
// has none); nullptr when none.
const FunctionSymbol* SymbolAt(const DebugInfo& info, std::uint32_t address);

// The C place of an address, with the functions it is inlined into.
AddressSource Locate(const DebugInfo& info, std::uint32_t address);

// "app.c:11 in main", "app.c:4 in square, inlined into main at app.c:9"; "in main" without a
// line; empty when the records know nothing of the address.
std::string PlaceText(const DebugInfo& info, const AddressSource& source);
// "app.c:11" (empty when not known).
std::string PlaceText(const DebugInfo& info, const SourcePlace& place);

// The file name a place shows ("app.c"), empty when not known.
std::string_view FileName(const DebugInfo& info, const SourcePlace& place);

// The section an address lies in, and back.
std::optional<SectionPlace> SectionOf(const DebugInfo& info, std::uint32_t address);
std::optional<std::uint32_t> AddressOf(const DebugInfo& info, std::string_view section, std::uint32_t offset);

}  // namespace cfconv::debuginfo

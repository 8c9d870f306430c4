#include "elf_image.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "elf_reading.h"
#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv {

namespace {

using namespace elfreading;  // the readers' shared tools

// The records are copied straight from the file's bytes, so they need the image's byte order.
static_assert(std::endian::native == std::endian::little, "ELF32 little-endian records are read in host order");
static_assert(sizeof(Elf32_Ehdr) == 52 && offsetof(Elf32_Ehdr, e_type) == 16 &&
              offsetof(Elf32_Ehdr, e_machine) == 18 && offsetof(Elf32_Ehdr, e_shoff) == 32 &&
              offsetof(Elf32_Ehdr, e_shentsize) == 46 && offsetof(Elf32_Ehdr, e_shnum) == 48 &&
              offsetof(Elf32_Ehdr, e_shstrndx) == 50);
static_assert(sizeof(Elf32_Shdr) == 40 && offsetof(Elf32_Shdr, sh_flags) == 8 &&
              offsetof(Elf32_Shdr, sh_addr) == 12 && offsetof(Elf32_Shdr, sh_offset) == 16 &&
              offsetof(Elf32_Shdr, sh_size) == 20);
static_assert(sizeof(Elf32_Sym) == 16 && offsetof(Elf32_Sym, st_value) == 4 && offsetof(Elf32_Sym, st_size) == 8 &&
              offsetof(Elf32_Sym, st_info) == 12);

constexpr std::uint8_t kGlobalFunction = 18;  // st_info: binding global, type function
constexpr std::uint32_t kSymbolSize = 16;     // the entry size, whatever sh_entsize says

// A size for people: "12 288 bytes", digits grouped by three.
std::string Bytes(std::uint64_t count) {
  std::string digits = std::to_string(count), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped + (count == 1 ? " byte" : " bytes");
}

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case EM_NONE: return " (none)";
    case EM_386: return " (Intel 80386)";
    case EM_PPC: return " (PowerPC)";
    case EM_ARM: return " (ARM)";
    case EM_X86_64: return " (x86-64)";
    case EM_AARCH64: return " (AArch64)";
    case EM_RISCV: return " (RISC-V)";
    default: return "";
  }
}

Checked CheckType(const Elf32_Ehdr& header, ElfFileKind kind) {
  const std::uint64_t at = offsetof(Elf32_Ehdr, e_type);
  if (kind == ElfFileKind::Object) {
    if (header.e_type == ET_REL) return {};
    return Fault(at, header.e_type, "e_type at offset " + Hex(at) + " is " + std::to_string(header.e_type) +
                                        ", not 1 (a relocatable object, as the compiler writes it)");
  }
  switch (header.e_type) {
    case ET_EXEC: return {};
    case ET_REL:
      return Fault(at, header.e_type, "it is an object file (e_type 1 at offset " + Hex(at) +
                                          "), not a linked image: it must be linked first");
    case ET_DYN:
      return Fault(at, header.e_type,
                   "it is a shared object or a position-independent executable (e_type 3 at offset " + Hex(at) +
                       "), not a linked executable image: link it with -no-pie");
    default:
      return Fault(at, header.e_type, "e_type at offset " + Hex(at) + " is " + std::to_string(header.e_type) +
                                          ", not 2 (a linked executable)");
  }
}

Checked CheckSectionTable(const Elf32_Ehdr& header, std::uint64_t fileLength) {
  if (header.e_shnum == 0)
    return Fault(offsetof(Elf32_Ehdr, e_shnum), 0,
                 "it has no section headers (e_shnum at offset " + Hex(offsetof(Elf32_Ehdr, e_shnum)) +
                     " is 0), so no .text section");
  if (header.e_shentsize != sizeof(Elf32_Shdr))
    return Fault(offsetof(Elf32_Ehdr, e_shentsize), header.e_shentsize,
                 "e_shentsize at offset " + Hex(offsetof(Elf32_Ehdr, e_shentsize)) + " is " +
                     std::to_string(header.e_shentsize) + ", not 40, the size of an ELF32 section header");
  if (!InsideFile(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf32_Shdr), fileLength))
    return Fault(header.e_shoff, header.e_shnum,
                 "section header table at offset " + Hex(header.e_shoff) + " (" + std::to_string(header.e_shnum) +
                     " headers of 40 bytes) runs past the end of the file (" + Bytes(fileLength) + ")");
  const std::uint64_t at = offsetof(Elf32_Ehdr, e_shstrndx);
  if (header.e_shstrndx == SHN_UNDEF)
    return Fault(at, 0, "e_shstrndx at offset " + Hex(at) + " is 0: the image has no section-name table");
  if (header.e_shstrndx >= header.e_shnum)
    return Fault(at, header.e_shstrndx,
                 "e_shstrndx at offset " + Hex(at) + " is " + std::to_string(header.e_shstrndx) +
                     ", but there are only " + std::to_string(header.e_shnum) + " sections");
  return {};
}

// The name at the position, as its bytes are: up to the first zero byte or the end of the file,
// at most kMaxNameLength of them. A view of the bytes at hand, or of room when the name lies
// outside them (a name offset past its table) and is read for the moment.
io::IoResult<std::string_view> NameAt(const SourceFile& source, std::uint64_t position,
                                      std::vector<std::uint8_t>& room) {
  if (position >= source.length()) return std::string_view();
  const std::uint64_t size = std::min<std::uint64_t>(source.length() - position, kMaxNameLength);
  std::span<const std::uint8_t> bytes = source.Held(position, size);
  if (bytes.size() != size) {
    auto copy = source.Copy(position, size);
    if (!copy) return Unexpected(copy.error());
    room = std::move(*copy);
    bytes = room;
  }
  const char* start = reinterpret_cast<const char*>(bytes.data());
  return std::string_view(start, strnlen(start, bytes.size()));
}

// The first byte of the name at the position: 0 for an empty name or one past the file's end.
io::IoResult<char> NameStartAt(const SourceFile& source, std::uint64_t position) {
  if (position >= source.length()) return '\0';
  if (auto held = source.Held(position, 1); !held.empty()) return static_cast<char>(held[0]);
  auto copy = source.Copy(position, 1);
  if (!copy) return Unexpected(copy.error());
  return copy->empty() ? '\0' : static_cast<char>((*copy)[0]);
}

// Whether every byte of the name is printable ASCII (0x20-0x7E), as nearly every name is: then
// its Unicode text and its form in messages are its bytes as they are.
bool IsPlain(std::string_view raw) {
  return std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The name as Unicode text: each byte the character of its code.
std::string Latin1(std::string_view raw) {
  if (IsAscii(raw)) return std::string(raw);  // the common case, and the same bytes
  std::string text;
  text.reserve(2 * raw.size());
  for (char c : raw) AppendLatin1Char(text, static_cast<std::uint8_t>(c));
  return text;
}

// A name that only messages show (a section, a local function, an object): Unicode, with its
// control characters escaped, so that a name cannot forge or break a line where it is shown.
std::string MessageName(std::string_view raw) {
  if (IsPlain(raw)) return std::string(raw);  // one copy, where the two steps would make two
  return EscapeControls(Latin1(raw));
}

// A section's table must lie inside the file.
Checked CheckTablePlace(const std::string& what, std::uint32_t index, std::uint64_t headerAt,
                        const Elf32_Shdr& section, std::uint64_t fileLength) {
  if (InsideFile(section.sh_offset, section.sh_size, fileLength)) return {};
  return Fault(headerAt + offsetof(Elf32_Shdr, sh_offset), section.sh_offset,
               what + " (section " + std::to_string(index) + ") at offset " + Hex(section.sh_offset) + " (" +
                   Bytes(section.sh_size) + ") runs past the end of the file (" + Bytes(fileLength) + ")");
}

// Makes a range of the file at hand; a name table's range reaches kMaxNameLength bytes past its
// end, so that a name that begins inside the table is whole.
Expected<std::span<const std::uint8_t>, ImageError> HoldRange(SourceFile& source, std::uint64_t offset,
                                                                std::uint64_t size) {
  auto bytes = source.Hold(offset, size);
  if (!bytes) return ReadFault(offset, bytes.error());
  return *bytes;
}

// The sections of an image whose header passed: their records, their names, and the first of
// each name the reader looks for (0, the null section, when there is none).
struct SectionTable {
  std::vector<Elf32_Shdr> headers;
  std::vector<std::string> names;  // as they are in the file
  std::uint32_t text = 0, symbols = 0, strings = 0;
  bool lineRecords = false;
};

// The section headers and the section names, read from the ranges the ELF header names.
Expected<SectionTable, ImageError> ReadSectionHeaders(SourceFile& source, const Elf32_Ehdr& header) {
  auto headerAt = [&](std::uint32_t k) { return std::uint64_t{header.e_shoff} + std::uint64_t{k} * sizeof(Elf32_Shdr); };
  const std::uint64_t tableSize = std::uint64_t{header.e_shnum} * sizeof(Elf32_Shdr);
  auto records = HoldRange(source, header.e_shoff, tableSize);
  if (!records) return Unexpected(records.error());
  // The header placed the table inside the file; fewer bytes mean that the file was cut short.
  if (records->size() < tableSize)
    return ReadFault(header.e_shoff, io::IoError{"it changed while it was read (made shorter by another program)"});
  SectionTable table;
  table.headers.reserve(header.e_shnum);
  for (std::uint32_t k = 0; k < header.e_shnum; ++k)
    table.headers.push_back(RecordAt<Elf32_Shdr>(*records, std::uint64_t{k} * sizeof(Elf32_Shdr)));
  const Elf32_Shdr& nameTable = table.headers[header.e_shstrndx];
  if (auto place = CheckTablePlace("the section-name table", header.e_shstrndx, headerAt(header.e_shstrndx),
                                   nameTable, source.length());
      !place)
    return Unexpected(place.error());
  if (auto names = HoldRange(source, nameTable.sh_offset, std::uint64_t{nameTable.sh_size} + kMaxNameLength); !names)
    return Unexpected(names.error());
  // Each index ends as the first section from index 1 upwards that bears the name.
  std::vector<std::uint8_t> room;
  table.names.reserve(header.e_shnum);
  for (std::uint32_t k = 0; k < header.e_shnum; ++k) {
    const std::uint64_t position = std::uint64_t{nameTable.sh_offset} + table.headers[k].sh_name;
    auto name = NameAt(source, position, room);
    if (!name) return ReadFault(position, name.error());
    if (*name == ".text" && table.text == 0) table.text = k;
    if (*name == ".symtab" && table.symbols == 0) table.symbols = k;
    if (*name == ".strtab" && table.strings == 0) table.strings = k;
    if (*name == ".debug_line") table.lineRecords = true;
    table.names.emplace_back(*name);
  }
  return table;
}

// The three sections the reader needs, each inside the file.
Checked CheckSections(const SectionTable& table, const Elf32_Ehdr& header, std::uint64_t length) {
  auto headerAt = [&](std::uint32_t k) { return std::uint64_t{header.e_shoff} + std::uint64_t{k} * sizeof(Elf32_Shdr); };
  if (table.text == 0) return Fault(header.e_shoff, 0, "it has no section named .text");
  const Elf32_Shdr& text = table.headers[table.text];
  if (text.sh_size == 0)
    return Fault(headerAt(table.text) + offsetof(Elf32_Shdr, sh_size), 0,
                 "its .text section (section " + std::to_string(table.text) + ") is empty");
  if (auto place = CheckTablePlace("its .text section", table.text, headerAt(table.text), text, length); !place)
    return place;
  if (table.symbols == 0)
    return Fault(header.e_shoff, 0, "it has no symbol table (.symtab): a stripped image names no function");
  if (auto place = CheckTablePlace("its symbol table .symtab", table.symbols, headerAt(table.symbols),
                                   table.headers[table.symbols], length);
      !place)
    return place;
  if (table.strings == 0) return Fault(header.e_shoff, 0, "it has a symbol table but no string table (.strtab)");
  return CheckTablePlace("its string table .strtab", table.strings, headerAt(table.strings),
                         table.headers[table.strings], length);
}

std::vector<ImageSection> CheckSectionsOf(const SectionTable& sections) {
  std::vector<ImageSection> out;
  out.reserve(sections.headers.size());
  for (std::size_t k = 0; k < sections.headers.size(); ++k) {
    const Elf32_Shdr& h = sections.headers[k];
    out.push_back(ImageSection{MessageName(sections.names[k]), h.sh_addr, h.sh_size, (h.sh_flags & SHF_ALLOC) != 0,
                               (h.sh_flags & SHF_EXECINSTR) != 0});
  }
  return out;
}

// The symbol walk: accepted functions in symbol-table order and the objects kept in the text.
// The other named functions and objects, which only the check's messages name, are read when
// a message first needs them (ReadLabels).
struct Symbols {
  std::vector<CodeSymbol> functions;
  std::vector<CodeSymbol> objects;
  std::size_t labels = 0;  // how many labels the walk passed: ReadLabels's room
};

// Where the symbols are: what a later walk over them needs of the section table.
struct SymbolPlace {
  std::span<const std::uint8_t> entries;  // .symtab's bytes
  std::uint64_t entriesAt = 0;            // .symtab's offset in the file
  std::span<const std::uint8_t> strings;  // .strtab's bytes and kMaxNameLength more, cut at the file's end
  std::uint64_t stringOffset = 0;         // .strtab's offset in the file
  Elf32_Shdr text{};                      // the first .text
};

// Where the symbol's name begins inside the string table's bytes at hand, or nothing when it
// begins elsewhere (a name offset past the table and its room).
std::optional<std::uint64_t> InStrings(const SymbolPlace& place, std::uint64_t position) {
  if (position < place.stringOffset || position - place.stringOffset >= place.strings.size()) return std::nullopt;
  return position - place.stringOffset;
}

// The first byte of a symbol's name, as NameStartAt gives it: read from the string table's
// bytes at hand, so that a walk over 100 000 symbols does not search the source's ranges for
// each of them; from the source only for a name outside them.
io::IoResult<char> SymbolNameStart(const SourceFile& source, const SymbolPlace& place, std::uint64_t position) {
  if (auto at = InStrings(place, position)) return static_cast<char>(place.strings[*at]);
  return NameStartAt(source, position);
}

// A symbol's name, as NameAt gives it: a view of the string table's bytes when they hold every
// byte NameAt would read (the table's room holds a whole name), else NameAt's own.
io::IoResult<std::string_view> SymbolName(const SourceFile& source, const SymbolPlace& place,
                                          std::uint64_t position, std::vector<std::uint8_t>& room) {
  if (auto at = InStrings(place, position)) {
    const std::uint64_t size = std::min<std::uint64_t>(source.length() - position, kMaxNameLength);
    if (size <= place.strings.size() - *at) {
      const char* start = reinterpret_cast<const char*>(place.strings.data() + *at);
      return std::string_view(start, strnlen(start, size));
    }
  }
  return NameAt(source, position, room);
}

// Which of the lists a symbol goes into, if any.
enum class SymbolUse { None, Function, Object, Label };

// Only the name's first byte matters (0 for an empty name), so the count needs no name.
SymbolUse UseOf(const Elf32_Sym& symbol, char nameStart, const Elf32_Shdr& text) {
  const auto type = ELF32_ST_TYPE(symbol.st_info);
  if (type != STT_FUNC && type != STT_OBJECT) return SymbolUse::None;
  const bool accepted = symbol.st_info == kGlobalFunction && nameStart != '_';
  if (accepted) return SymbolUse::Function;  // an accepted function is a FUNC: never an object
  const std::uint64_t textEnd = std::uint64_t{text.sh_addr} + text.sh_size;
  if (type == STT_OBJECT && symbol.st_size > 0 && symbol.st_value >= text.sh_addr && symbol.st_value < textEnd)
    return SymbolUse::Object;
  return nameStart == '\0' ? SymbolUse::None : SymbolUse::Label;
}

// Calls visit(index, offset, symbol, namePosition) for each symbol until the first whose name
// lies beyond the end of the file (one that begins right at the end reads as ""), or until
// visit returns false.
template <typename Visit>
void ForEachSymbol(std::int64_t sourceLength, const SymbolPlace& place, Visit&& visit) {
  if (sourceLength < 0) return;
  const std::size_t count = place.entries.size() / kSymbolSize;
  for (std::size_t v = 0; v < count; ++v) {
    const auto symbol = RecordAt<Elf32_Sym>(place.entries, kSymbolSize * v);
    const std::uint64_t namePosition = place.stringOffset + symbol.st_name;
    if (namePosition > static_cast<std::uint64_t>(sourceLength)) break;
    if (!visit(static_cast<std::uint32_t>(v), place.entriesAt + kSymbolSize * v, symbol, namePosition)) break;
  }
}

// The labels for the check's messages. A name the file cannot give at this late point reads
// as "", which only leaves an address unnamed.
// The symbol walk counted them (expected is that count), so that the list is allocated once
// when the file reads as it did then.
std::vector<CodeSymbol> ReadLabels(const SourceFile& source, std::int64_t sourceLength, const SymbolPlace& place,
                                   std::size_t expected) {
  std::vector<CodeSymbol> labels;
  labels.reserve(expected);
  std::vector<std::uint8_t> room;
  ForEachSymbol(sourceLength, place, [&](std::uint32_t, std::uint64_t, const Elf32_Sym& symbol,
                                         std::uint64_t namePosition) {
    const char start = SymbolNameStart(source, place, namePosition).value_or('\0');
    if (UseOf(symbol, start, place.text) == SymbolUse::Label)
      labels.push_back({symbol.st_value, symbol.st_size,
                        MessageName(SymbolName(source, place, namePosition, room).value_or(std::string_view()))});
    return true;
  });
  return labels;
}

// Why an accepted function's name cannot go into a listing, or nothing when it can.
Checked CheckFunctionName(std::string_view name, std::uint32_t v, std::uint64_t entryAt, std::uint32_t address) {
  auto control = FindControlCharacter(name);
  if (!control) return {};
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", *control);
  return Fault(entryAt, v,
               "symbol " + std::to_string(v) + " (at " + ToHexWord(address) + ", \"" + ShowName(name) +
                   "\") has the control character " + code +
                   " in its name: a name with a line break or another control character cannot be written "
                   "into a listing");
}

Expected<Symbols, ImageError> ReadSymbols(const SourceFile& source, std::int64_t sourceLength,
                                          const SymbolPlace& place) {
  // The list a symbol goes into, from the first byte of its name.
  auto useOf = [&](const Elf32_Sym& symbol, std::uint64_t namePosition) -> Expected<SymbolUse, ImageError> {
    auto start = SymbolNameStart(source, place, namePosition);
    if (!start) return ReadFault(namePosition, start.error());
    return UseOf(symbol, *start, place.text);
  };
  // Counted first, so that each list is allocated once: images can have 100 000 symbols.
  Checked walk;
  std::size_t counts[4] = {};
  ForEachSymbol(sourceLength, place, [&](std::uint32_t, std::uint64_t, const Elf32_Sym& symbol,
                                         std::uint64_t namePosition) {
    auto use = useOf(symbol, namePosition);
    if (!use) walk = Unexpected(use.error());
    else ++counts[static_cast<int>(*use)];
    return use.has_value();
  });
  if (!walk) return Unexpected(walk.error());
  Symbols symbols;
  symbols.functions.reserve(counts[static_cast<int>(SymbolUse::Function)]);
  symbols.objects.reserve(counts[static_cast<int>(SymbolUse::Object)]);
  symbols.labels = counts[static_cast<int>(SymbolUse::Label)];

  std::vector<std::uint8_t> room;
  ForEachSymbol(sourceLength, place, [&](std::uint32_t v, std::uint64_t entryAt, const Elf32_Sym& symbol,
                                         std::uint64_t namePosition) {
    const auto use = useOf(symbol, namePosition);
    if (!use) {
      walk = Unexpected(use.error());
      return false;
    }
    if (*use != SymbolUse::Function && *use != SymbolUse::Object) return true;
    const auto name = SymbolName(source, place, namePosition, room);
    if (!name) {
      walk = ReadFault(namePosition, name.error());
      return false;
    }
    if (*use == SymbolUse::Object) {
      symbols.objects.push_back({symbol.st_value, symbol.st_size, MessageName(*name)});
      return true;
    }
    if (IsPlain(*name)) {
      symbols.functions.push_back({symbol.st_value, symbol.st_size, std::string(*name)});
      return true;
    }
    walk = CheckFunctionName(*name, v, entryAt, symbol.st_value);
    if (walk) symbols.functions.push_back({symbol.st_value, symbol.st_size, Latin1(*name)});
    return walk.has_value();
  });
  if (!walk) return Unexpected(walk.error());
  return symbols;
}

// The row is filled in place (a row past the table's end is added empty first): no row is made
// for the moment and moved.
void SetRow(FunctionTable& table, std::size_t row, HexWord address, const std::string& name) {
  if (row == table.rows.size()) table.rows.emplace_back();
  table.rows[row].address = std::move(address);
  table.rows[row].name = name;
}

// The ranges of the sections the listing and the check read: the text through its last word,
// the symbols, and the names with room for a whole name past the table's end.
struct SectionBytes {
  std::span<const std::uint8_t> words;
  std::span<const std::uint8_t> symbols;
  std::span<const std::uint8_t> strings;
};

Expected<SectionBytes, ImageError> HoldSections(SourceFile& source, const SectionTable& sections) {
  const Elf32_Shdr& text = sections.headers[sections.text];
  const Elf32_Shdr& symbols = sections.headers[sections.symbols];
  const Elf32_Shdr& strings = sections.headers[sections.strings];
  auto words = HoldRange(source, text.sh_offset, (std::uint64_t{text.sh_size} + 3) / 4 * 4);
  if (!words) return Unexpected(words.error());
  auto entries = HoldRange(source, symbols.sh_offset, symbols.sh_size);
  if (!entries) return Unexpected(entries.error());
  auto names = HoldRange(source, strings.sh_offset, std::uint64_t{strings.sh_size} + kMaxNameLength);
  if (!names) return Unexpected(names.error());
  return SectionBytes{*words, *entries, *names};
}

}  // namespace

Expected<Elf32_Ehdr, ImageError> ReadElfHeader(std::span<const std::uint8_t> head, std::uint64_t fileLength,
                                               ElfFileKind kind) {
  if (head.size() < SELFMAG || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) return Fault(0, 0, "not an ELF image");
  if (head.size() > EI_CLASS && head[EI_CLASS] != ELFCLASS32)
    return Fault(EI_CLASS, head[EI_CLASS], "not a 32-bit ELF image (EI_CLASS is " + std::to_string(head[EI_CLASS]) + ")");
  if (head.size() > EI_DATA && head[EI_DATA] != ELFDATA2LSB)
    return Fault(EI_DATA, head[EI_DATA], "not a little-endian ELF image (EI_DATA is " + std::to_string(head[EI_DATA]) + ")");
  if (head.size() < kElfHeaderSize || fileLength < kElfHeaderSize)
    return Fault(0, fileLength, "it is " + Bytes(fileLength) + " long, shorter than the 52-byte ELF32 header");

  const auto header = RecordAt<Elf32_Ehdr>(head, 0);
  if (header.e_machine != EM_MIPS) {
    const std::uint64_t at = offsetof(Elf32_Ehdr, e_machine);
    return Fault(at, header.e_machine,
                 "e_machine at offset " + Hex(at) + " is " + std::to_string(header.e_machine) +
                     MachineName(header.e_machine) + ", not 8 (MIPS): the image is not built for a PIC32");
  }
  if (auto type = CheckType(header, kind); !type) return Unexpected(type.error());
  if (auto place = CheckSectionTable(header, fileLength); !place) return Unexpected(place.error());
  return header;
}

Expected<ImageRead, ImageError> ReadImage(SourceFile& source, const std::string& indent, FunctionTable& table,
                                          const LogView& log, const TextFound& textFound) {
  auto header = ReadElfHeader(source.Held(0, kElfHeaderSize), source.length());
  if (!header) return Unexpected(header.error());
  auto sections = ReadSectionHeaders(source, *header);
  if (!sections) return Unexpected(sections.error());
  if (auto found = CheckSections(*sections, *header, source.length()); !found) return Unexpected(found.error());
  auto bytes = HoldSections(source, *sections);
  if (!bytes) return Unexpected(bytes.error());
  const Elf32_Shdr& text = sections->headers[sections->text];
  if (textFound) textFound(text.sh_size);
  const SymbolPlace place{bytes->symbols, sections->headers[sections->symbols].sh_offset, bytes->strings,
                          sections->headers[sections->strings].sh_offset, text};
  const std::int64_t sourceLength = Length(source);
  auto symbols = ReadSymbols(source, sourceLength, place);
  if (!symbols) return Unexpected(symbols.error());

  ImageRead read;
  read.summary.textAddress = ToHexWord(text.sh_addr);
  read.summary.textOffset = text.sh_offset;
  read.summary.textSize = text.sh_size;
  read.words = bytes->words;
  read.lineRecords = sections->lineRecords;
  read.check.textAddress = text.sh_addr;
  read.check.text = bytes->words.first(std::min<std::size_t>(text.sh_size, bytes->words.size()));
  read.check.sections = CheckSectionsOf(*sections);
  read.check.objects = std::move(symbols->objects);
  read.check.readLabels = [&source, sourceLength, place, labels = symbols->labels] {
    return ReadLabels(source, sourceLength, place, labels);
  };

  log.appendLine("'  Functions found:");
  log.appendLine("'  Address" + indent + "Function");
  // One allocation for the rows and one for the lines: an image can have 100 000 functions.
  table.rows.reserve(symbols->functions.size());
  std::string line = "'  ";
  for (const CodeSymbol& function : symbols->functions) {
    HexWord address = ToHexWord(function.address);
    if (log.wanted) {
      line.resize(3);  // the "'  " that begins every line
      line.append(address).append("  ").append(function.name);
      log.appendLine(line);
    }
    // A later main replaces an earlier one.
    if (function.name == "main") {
      read.summary.mainAddress = address;
      read.check.mainAddress = function.address;
    }
    SetRow(table, read.summary.functionCount++, std::move(address), function.name);
  }
  log.appendLine("");
  read.check.functions = std::move(symbols->functions);
  return read;
}

}  // namespace cfconv

#include "elf_image.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv {

namespace {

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

std::span<const std::uint8_t> BytesOf(const SourceFile& source) { return source.bytes; }

// Whether the range lies inside a file of the given length. Offsets and sizes are 32-bit values,
// so their 64-bit sums cannot overflow.
bool InsideFile(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
  return offset <= length && size <= length - offset;
}

// The record that begins at the offset; the caller has made sure that it lies inside the bytes.
template <typename Record>
Record RecordAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// A size for people: "12 288 bytes", digits grouped by three.
std::string Bytes(std::uint64_t count) {
  std::string digits = std::to_string(count), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped + (count == 1 ? " byte" : " bytes");
}

ImageError Fault(std::uint64_t offset, std::uint64_t value, std::string message) {
  return ImageError{offset, value, std::move(message)};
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

std::optional<ImageError> CheckType(const Elf32_Ehdr& header) {
  const std::uint64_t at = offsetof(Elf32_Ehdr, e_type);
  switch (header.e_type) {
    case ET_EXEC: return std::nullopt;
    case ET_REL:
      return Fault(at, header.e_type, "it is an object file (e_type 1 at offset " + Hex(at) +
                                          "), not a linked image: it must be linked first");
    case ET_DYN:
      return Fault(at, header.e_type, "it is a shared object or a position-independent executable (e_type 3 at offset " + Hex(at) +
                                          "), not a linked executable image: link it with -no-pie");
    default:
      return Fault(at, header.e_type, "e_type at offset " + Hex(at) + " is " + std::to_string(header.e_type) +
                                          ", not 2 (a linked executable)");
  }
}

std::optional<ImageError> CheckSectionTable(const Elf32_Ehdr& header, std::uint64_t fileLength) {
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
  return std::nullopt;
}

// A name from its table: the bytes up to the first zero byte or the end of the file, at most
// kMaxNameLength of them, as they are.
std::string_view NameAt(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  if (position >= bytes.size()) return {};
  const char* start = reinterpret_cast<const char*>(bytes.data() + position);
  std::size_t room = std::min<std::uint64_t>(bytes.size() - position, kMaxNameLength);
  return std::string_view(start, strnlen(start, room));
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
std::string MessageName(std::string_view raw) { return EscapeControls(Latin1(raw)); }

// A section's table must lie inside the file.
std::optional<ImageError> CheckTablePlace(const std::string& what, std::uint32_t index, std::uint64_t headerAt,
                                          const Elf32_Shdr& section, std::uint64_t fileLength) {
  if (InsideFile(section.sh_offset, section.sh_size, fileLength)) return std::nullopt;
  return Fault(headerAt + offsetof(Elf32_Shdr, sh_offset), section.sh_offset,
               what + " (section " + std::to_string(index) + ") at offset " + Hex(section.sh_offset) + " (" +
                   Bytes(section.sh_size) + ") runs past the end of the file (" + Bytes(fileLength) + ")");
}

// The sections of an image whose header passed: their records, their names, and the first of
// each name the reader looks for (0, the null section, when there is none).
struct SectionTable {
  std::vector<Elf32_Shdr> headers;
  std::vector<std::string> names;  // as they are in the file
  std::uint32_t text = 0, symbols = 0, strings = 0;
};

Expected<SectionTable, ImageError> ReadSections(std::span<const std::uint8_t> bytes, const Elf32_Ehdr& header) {
  auto headerAt = [&](std::uint32_t k) { return std::uint64_t{header.e_shoff} + std::uint64_t{k} * sizeof(Elf32_Shdr); };
  SectionTable table;
  for (std::uint32_t k = 0; k < header.e_shnum; ++k) table.headers.push_back(RecordAt<Elf32_Shdr>(bytes, headerAt(k)));
  const Elf32_Shdr& nameTable = table.headers[header.e_shstrndx];
  if (auto fault = CheckTablePlace("the section-name table", header.e_shstrndx, headerAt(header.e_shstrndx),
                                   nameTable, bytes.size()))
    return Unexpected(*fault);
  // Each index ends as the first section from index 1 upwards that bears the name.
  for (std::uint32_t k = 0; k < header.e_shnum; ++k) {
    std::string name(NameAt(bytes, std::uint64_t{nameTable.sh_offset} + table.headers[k].sh_name));
    if (name == ".text" && table.text == 0) table.text = k;
    if (name == ".symtab" && table.symbols == 0) table.symbols = k;
    if (name == ".strtab" && table.strings == 0) table.strings = k;
    table.names.push_back(std::move(name));
  }

  const std::uint64_t length = bytes.size();
  if (table.text == 0) return Unexpected(Fault(header.e_shoff, 0, "it has no section named .text"));
  const Elf32_Shdr& text = table.headers[table.text];
  if (text.sh_size == 0)
    return Unexpected(Fault(headerAt(table.text) + offsetof(Elf32_Shdr, sh_size), 0,
                 "its .text section (section " + std::to_string(table.text) + ") is empty"));
  if (auto fault = CheckTablePlace("its .text section", table.text, headerAt(table.text), text, length)) return Unexpected(*fault);
  if (table.symbols == 0)
    return Unexpected(Fault(header.e_shoff, 0, "it has no symbol table (.symtab): a stripped image names no function"));
  if (auto fault = CheckTablePlace("its symbol table .symtab", table.symbols, headerAt(table.symbols),
                                   table.headers[table.symbols], length))
    return Unexpected(*fault);
  if (table.strings == 0) return Unexpected(Fault(header.e_shoff, 0, "it has a symbol table but no string table (.strtab)"));
  if (auto fault = CheckTablePlace("its string table .strtab", table.strings, headerAt(table.strings),
                                   table.headers[table.strings], length))
    return Unexpected(*fault);
  return table;
}

std::vector<ImageSection> CheckSections(const SectionTable& sections) {
  std::vector<ImageSection> out;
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
};

// Where the symbols are: what a later walk over them needs of the section table.
struct SymbolPlace {
  Elf32_Shdr table{};             // .symtab
  std::uint64_t stringOffset = 0;  // .strtab's
  Elf32_Shdr text{};              // the first .text
};

SymbolPlace PlaceOf(const SectionTable& sections) {
  return {sections.headers[sections.symbols], sections.headers[sections.strings].sh_offset,
          sections.headers[sections.text]};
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

// The first byte of the name at the position: 0 for an empty name or one past the file's end.
char NameStartAt(std::span<const std::uint8_t> bytes, std::uint64_t position) {
  return position < bytes.size() ? static_cast<char>(bytes[position]) : '\0';
}

// Calls visit(index, offset, symbol, namePosition) for each symbol until the first whose name
// lies beyond the end of the file; one that begins right at the end reads as "".
template <typename Visit>
void ForEachSymbol(std::span<const std::uint8_t> bytes, std::int64_t sourceLength, const SymbolPlace& place,
                   Visit&& visit) {
  const std::uint32_t count = place.table.sh_size / kSymbolSize;
  for (std::uint32_t v = 0; v < count; ++v) {
    const std::uint64_t entryAt = std::uint64_t{place.table.sh_offset} + std::uint64_t{kSymbolSize} * v;
    const auto symbol = RecordAt<Elf32_Sym>(bytes, entryAt);
    const std::uint64_t namePosition = place.stringOffset + symbol.st_name;
    if (sourceLength < 0 || namePosition > static_cast<std::uint64_t>(sourceLength)) break;
    if (!visit(v, entryAt, symbol, namePosition)) break;
  }
}

std::vector<CodeSymbol> ReadLabels(std::span<const std::uint8_t> bytes, std::int64_t sourceLength,
                                   const SymbolPlace& place) {
  // Counted first, so that the list is allocated once.
  auto isLabel = [&](const Elf32_Sym& symbol, std::uint64_t namePosition) {
    return UseOf(symbol, NameStartAt(bytes, namePosition), place.text) == SymbolUse::Label;
  };
  std::size_t count = 0;
  ForEachSymbol(bytes, sourceLength, place, [&](std::uint32_t, std::uint64_t, const Elf32_Sym& symbol,
                                                std::uint64_t namePosition) {
    count += isLabel(symbol, namePosition);
    return true;
  });
  std::vector<CodeSymbol> labels;
  labels.reserve(count);
  ForEachSymbol(bytes, sourceLength, place, [&](std::uint32_t, std::uint64_t, const Elf32_Sym& symbol,
                                                std::uint64_t namePosition) {
    if (isLabel(symbol, namePosition))
      labels.push_back({symbol.st_value, symbol.st_size, MessageName(NameAt(bytes, namePosition))});
    return true;
  });
  return labels;
}

Expected<Symbols, ImageError> ReadSymbols(std::span<const std::uint8_t> bytes, std::int64_t sourceLength,
                              const SymbolPlace& place) {
  const Elf32_Shdr& text = place.text;
  // Counted first, so that each list is allocated once: images can have 100 000 symbols.
  std::size_t counts[4] = {};
  ForEachSymbol(bytes, sourceLength, place, [&](std::uint32_t, std::uint64_t, const Elf32_Sym& symbol,
                                                std::uint64_t namePosition) {
    ++counts[static_cast<int>(UseOf(symbol, NameStartAt(bytes, namePosition), text))];
    return true;
  });
  Symbols symbols;
  symbols.functions.reserve(counts[static_cast<int>(SymbolUse::Function)]);
  symbols.objects.reserve(counts[static_cast<int>(SymbolUse::Object)]);

  std::optional<ImageError> fault;
  ForEachSymbol(bytes, sourceLength, place, [&](std::uint32_t v, std::uint64_t entryAt, const Elf32_Sym& symbol,
                                                std::uint64_t namePosition) {
    const SymbolUse use = UseOf(symbol, NameStartAt(bytes, namePosition), text);
    if (use == SymbolUse::None || use == SymbolUse::Label) return true;
    const std::string_view name = NameAt(bytes, namePosition);
    switch (use) {
      case SymbolUse::None:
      case SymbolUse::Label: return true;
      case SymbolUse::Object: symbols.objects.push_back({symbol.st_value, symbol.st_size, MessageName(name)}); return true;
      case SymbolUse::Function: break;
    }
    if (auto control = FindControlCharacter(name)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", *control);
      fault = Fault(entryAt, v,
                    "symbol " + std::to_string(v) + " (at " + ToHexWord(symbol.st_value) + ", \"" + ShowName(name) +
                        "\") has the control character " + code +
                        " in its name: a name with a line break or another control character cannot be written "
                        "into a listing");
      return false;
    }
    symbols.functions.push_back({symbol.st_value, symbol.st_size, Latin1(name)});
    return true;
  });
  if (fault) return Unexpected(*fault);
  return symbols;
}

void SetRow(FunctionTable& table, std::size_t row, FunctionRow value) {
  if (row < table.rows.size())
    table.rows[row] = std::move(value);
  else
    table.rows.push_back(std::move(value));
}

}  // namespace

Expected<Elf32_Ehdr, ImageError> ReadElfHeader(std::span<const std::uint8_t> head, std::uint64_t fileLength) {
  if (head.size() < SELFMAG || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) return Unexpected(Fault(0, 0, "not an ELF image"));
  if (head.size() > EI_CLASS && head[EI_CLASS] != ELFCLASS32)
    return Unexpected(Fault(EI_CLASS, head[EI_CLASS], "not a 32-bit ELF image (EI_CLASS is " + std::to_string(head[EI_CLASS]) + ")"));
  if (head.size() > EI_DATA && head[EI_DATA] != ELFDATA2LSB)
    return Unexpected(Fault(EI_DATA, head[EI_DATA], "not a little-endian ELF image (EI_DATA is " + std::to_string(head[EI_DATA]) + ")"));
  if (head.size() < kElfHeaderSize || fileLength < kElfHeaderSize)
    return Unexpected(Fault(0, fileLength, "it is " + Bytes(fileLength) + " long, shorter than the 52-byte ELF32 header"));

  const auto header = RecordAt<Elf32_Ehdr>(head, 0);
  if (header.e_machine != EM_MIPS) {
    const std::uint64_t at = offsetof(Elf32_Ehdr, e_machine);
    return Unexpected(Fault(at, header.e_machine,
                 "e_machine at offset " + Hex(at) + " is " + std::to_string(header.e_machine) +
                     MachineName(header.e_machine) + ", not 8 (MIPS): the image is not built for a PIC32"));
  }
  if (auto fault = CheckType(header)) return Unexpected(*fault);
  if (auto fault = CheckSectionTable(header, fileLength)) return Unexpected(*fault);
  return header;
}

Expected<ImageRead, ImageError> ReadImage(const SourceFile& source, std::int64_t sourceLength, const std::string& indent,
                              FunctionTable& table, const LogView& log) {
  const auto bytes = BytesOf(source);
  auto header = ReadElfHeader(bytes, bytes.size());
  if (!header) return Unexpected(header.error());
  auto sections = ReadSections(bytes, *header);
  if (!sections) return Unexpected(sections.error());
  const SymbolPlace place = PlaceOf(*sections);
  auto symbols = ReadSymbols(bytes, sourceLength, place);
  if (!symbols) return Unexpected(symbols.error());

  const Elf32_Shdr& text = sections->headers[sections->text];
  ImageRead read;
  read.summary.textAddress = ToHexWord(text.sh_addr);
  read.summary.textOffset = text.sh_offset;
  read.summary.textSize = text.sh_size;
  read.check.textAddress = text.sh_addr;
  read.check.text = bytes.subspan(text.sh_offset, text.sh_size);
  const std::uint64_t wordBytes = (std::uint64_t{text.sh_size} + 3) / 4 * 4;
  read.words = bytes.subspan(text.sh_offset, std::min<std::uint64_t>(wordBytes, bytes.size() - text.sh_offset));
  read.check.sections = CheckSections(*sections);
  read.check.objects = std::move(symbols->objects);
  read.check.readLabels = [bytes, sourceLength, place] { return ReadLabels(bytes, sourceLength, place); };

  log.appendLine("'  Functions found:");
  log.appendLine("'  Address" + indent + "Function");
  // One allocation for the rows and one for the lines: an image can have 100 000 functions.
  table.rows.reserve(symbols->functions.size());
  std::string line;
  for (const CodeSymbol& function : symbols->functions) {
    HexWord address = ToHexWord(function.address);
    line.assign("'  ").append(address).append("  ").append(function.name);
    log.appendLine(line);
    // A later main replaces an earlier one.
    if (function.name == "main") {
      read.summary.mainAddress = address;
      read.check.mainAddress = function.address;
    }
    SetRow(table, read.summary.functionCount++, FunctionRow{std::move(address), function.name});
  }
  log.appendLine("");
  read.check.functions = std::move(symbols->functions);
  return read;
}

}  // namespace cfconv

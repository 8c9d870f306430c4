/*
 * Turns one relocatable ELF object into three vectors: sections with their names and bytes,
 * symbols, and relocations. ReadObject runs the steps in a fixed order, since each one checks its
 * indexes against what the earlier ones produced: symbols against the section count, relocations
 * against the section and symbol counts. The first fault ends the reading and is handed up
 * unchanged, with the file offset it was found at. Names are built as new strings, while section
 * contents stay views of the bytes that the source holds.
 */
#include "elf_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "elf_reading.h"
#include "text_encoding.h"

namespace cfconv {

namespace {

// RecordAt copies file bytes straight into these structs, so their layout must be the file's
// layout. The offset of r_info also goes into the position that a relocation fault reports.
static_assert(sizeof(Elf32_Rel) == 8 && offsetof(Elf32_Rel, r_info) == 4);
// With the addend at byte 8, the first 8 bytes of a Rela have the layout of a Rel; ReadRelocations
// depends on this when it reads both kinds as Elf32_Rel.
static_assert(sizeof(Elf32_Rela) == 12 && offsetof(Elf32_Rela, r_addend) == 8);

using namespace elfreading;  // the readers' shared tools

// The file's bytes [offset, offset + size), which the caller has placed inside the file.
Expected<std::span<const std::uint8_t>, ImageError> Bytes(SourceFile& source, std::uint64_t offset,
                                                          std::uint64_t size) {
  auto bytes = source.Hold(offset, size);
  if (!bytes) return ReadFault(offset, bytes.error());
  // RecordAt tests no bounds and ReadSections counts its records from the header, so a range
  // shorter than asked for has to end here and not reach them.
  if (bytes->size() < size)
    return ReadFault(offset, io::IoError{"it changed while it was read (made shorter by another program)"});
  return *bytes;
}

// The name at `position` of a string table: up to its first zero byte, at most kMaxNameLength
// bytes, never past the table's end; control characters escaped, each byte the character of its
// code, so that a name cannot forge or break the line of a message.
Expected<std::string, ImageError> NameIn(std::span<const std::uint8_t> table, std::uint64_t tableAt,
                                         std::uint32_t position, std::uint64_t recordAt, const std::string& what) {
  // Position 0 of an empty table passes as "no name", so an object without names is not refused.
  // Otherwise the position must be below the size: in a table of 10 bytes 9 passes and 10 is a
  // fault.
  if (position >= table.size() && !(position == 0 && table.empty()))
    return Fault(recordAt, position,
                 what + " at offset " + Hex(recordAt) + " names the string at " + std::to_string(position) +
                     ", past the end of its string table at offset " + Hex(tableAt) + " (" +
                     std::to_string(table.size()) + " bytes)");
  if (table.empty()) return std::string();
  // The limit also ends a name that has no zero byte before the table does: at position 290 of a
  // 300-byte table room is 10, at position 0 it is 255. It counts raw bytes, so the escaped text
  // can come out longer.
  const std::size_t room = std::min<std::size_t>(table.size() - position, kMaxNameLength);
  const char* start = reinterpret_cast<const char*>(table.data() + position);
  const std::string_view raw(start, strnlen(start, room));
  if (IsAscii(raw)) return EscapeControls(raw);
  std::string text;
  for (char c : raw) AppendLatin1Char(text, static_cast<std::uint8_t>(c));
  return EscapeControls(text);
}

// The file offset of a section's header, used to say where a fault lies. The sum is made in 64
// bits so that it cannot wrap: with e_shoff 0x200, header 3 is at 0x200 + 3 * 40 = 0x278.
std::uint64_t HeaderAt(const Elf32_Ehdr& header, std::uint32_t index) {
  return std::uint64_t{header.e_shoff} + std::uint64_t{index} * sizeof(Elf32_Shdr);
}

// A section's bytes, when it has any in the file.
Expected<std::span<const std::uint8_t>, ImageError> SectionBytes(SourceFile& source, const Elf32_Ehdr& header,
                                                                 std::uint32_t index, const Elf32_Shdr& section) {
  // A NOBITS section such as .bss states a size but takes no room in the file, so testing its
  // range against the file's length could refuse a sound object.
  if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) return std::span<const std::uint8_t>();
  if (!InsideFile(section.sh_offset, section.sh_size, source.length()))
    return Fault(HeaderAt(header, index) + offsetof(Elf32_Shdr, sh_offset), section.sh_offset,
                 "section " + std::to_string(index) + " at offset " + Hex(section.sh_offset) + " (" +
                     std::to_string(section.sh_size) + " bytes) runs past the end of the file (" +
                     std::to_string(source.length()) + " bytes)");
  return Bytes(source, section.sh_offset, section.sh_size);
}

Expected<std::vector<ObjectSection>, ImageError> ReadSections(SourceFile& source, const Elf32_Ehdr& header) {
  auto records = Bytes(source, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf32_Shdr));
  if (!records) return Unexpected(records.error());
  std::vector<ObjectSection> sections(header.e_shnum);
  for (std::uint32_t k = 0; k < header.e_shnum; ++k) {
    sections[k].header = RecordAt<Elf32_Shdr>(*records, std::uint64_t{k} * sizeof(Elf32_Shdr));
    auto bytes = SectionBytes(source, header, k, sections[k].header);
    if (!bytes) return Unexpected(bytes.error());
    sections[k].bytes = *bytes;
  }
  // Names need a second pass: their string table is itself a section and may come after the ones
  // it names, so all contents must be in place first.
  const ObjectSection& names = sections[header.e_shstrndx];
  for (std::uint32_t k = 0; k < header.e_shnum; ++k) {
    auto name = NameIn(names.bytes, names.header.sh_offset, sections[k].header.sh_name,
                       HeaderAt(header, k) + offsetof(Elf32_Shdr, sh_name),
                       "the name of section " + std::to_string(k));
    if (!name) return Unexpected(name.error());
    sections[k].name = std::move(*name);
  }
  return sections;
}

// A link or info field of a section header that must name another section.
Checked CheckSectionIndex(const Elf32_Ehdr& header, std::uint32_t k, std::size_t field, std::uint32_t value,
                          const char* what) {
  // Index 0 is the null section and counts as no section: with 12 sections, 1 to 11 pass.
  if (value > 0 && value < header.e_shnum) return {};
  return Fault(HeaderAt(header, k) + field, value,
               std::string(what) + " of section " + std::to_string(k) + " is " + std::to_string(value) +
                   ", which names no section (there are " + std::to_string(header.e_shnum) + ")");
}

Expected<std::vector<ObjectSymbol>, ImageError> ReadSymbols(const Elf32_Ehdr& header,
                                                            const std::vector<ObjectSection>& sections) {
  std::vector<ObjectSymbol> symbols;
  for (std::uint32_t k = 0; k < sections.size(); ++k) {
    const ObjectSection& table = sections[k];
    if (table.header.sh_type != SHT_SYMTAB) continue;
    if (auto link = CheckSectionIndex(header, k, offsetof(Elf32_Shdr, sh_link), table.header.sh_link, "sh_link");
        !link)
      return Unexpected(link.error());
    const ObjectSection& strings = sections[table.header.sh_link];
    // The division drops a trailing part of a record, so each RecordAt below stays inside the
    // table: 40 bytes give two symbols of 16 bytes.
    const std::size_t count = table.bytes.size() / sizeof(Elf32_Sym);
    symbols.resize(count);
    for (std::size_t v = 0; v < count; ++v) {
      const std::uint64_t at = std::uint64_t{table.header.sh_offset} + v * sizeof(Elf32_Sym);
      symbols[v].record = RecordAt<Elf32_Sym>(table.bytes, v * sizeof(Elf32_Sym));
      const std::uint16_t home = symbols[v].record.st_shndx;
      // Values from SHN_LORESERVE up are markers such as SHN_ABS and SHN_COMMON, not indexes, and
      // pass. With 12 sections, 12 is refused but 0xFFF1 is kept, so st_shndx must be tested for
      // this range before it is used as an index.
      if (home >= sections.size() && home < SHN_LORESERVE)
        return Fault(at + offsetof(Elf32_Sym, st_shndx), home,
                     "symbol " + std::to_string(v) + " at offset " + Hex(at) + " lies in section " +
                         std::to_string(home) + ", but there are " + std::to_string(sections.size()));
      auto name = NameIn(strings.bytes, strings.header.sh_offset, symbols[v].record.st_name, at,
                         "symbol " + std::to_string(v));
      if (!name) return Unexpected(name.error());
      symbols[v].name = std::move(*name);
    }
    return symbols;  // an object has one symbol table
  }
  // Without a symbol table the count is 0, and ReadRelocations then refuses any relocation, even
  // one that names symbol 0.
  return symbols;
}

Expected<std::vector<ObjectRelocation>, ImageError> ReadRelocations(const Elf32_Ehdr& header,
                                                                    const std::vector<ObjectSection>& sections,
                                                                    std::size_t symbolCount) {
  std::vector<ObjectRelocation> relocations;
  for (std::uint32_t k = 0; k < sections.size(); ++k) {
    const ObjectSection& table = sections[k];
    const bool rela = table.header.sh_type == SHT_RELA;
    if (table.header.sh_type != SHT_REL && !rela) continue;
    if (auto info = CheckSectionIndex(header, k, offsetof(Elf32_Shdr, sh_info), table.header.sh_info, "sh_info");
        !info)
      return Unexpected(info.error());
    const std::size_t size = rela ? sizeof(Elf32_Rela) : sizeof(Elf32_Rel);
    const std::size_t count = table.bytes.size() / size;
    for (std::size_t r = 0; r < count; ++r) {
      // The step between entries is still the full record size, 12 for a Rela; its addend is not
      // carried into the result.
      const auto entry = RecordAt<Elf32_Rel>(table.bytes, r * size);  // a Rela begins as a Rel
      // r_info packs the symbol index above the low 8 bits, which hold the type: 0x705 is symbol
      // 7, type 5.
      const std::uint32_t symbol = ELF32_R_SYM(entry.r_info);
      if (symbol >= symbolCount) {
        const std::uint64_t at = std::uint64_t{table.header.sh_offset} + r * size + offsetof(Elf32_Rel, r_info);
        return Fault(at, symbol,
                     "relocation " + std::to_string(r) + " of section " + std::to_string(k) + " (" + table.name +
                         ") at offset " + Hex(at) + " names symbol " + std::to_string(symbol) + ", but there are " +
                         std::to_string(symbolCount));
      }
      relocations.push_back({table.header.sh_info, entry.r_offset, symbol, ELF32_R_TYPE(entry.r_info)});
    }
  }
  return relocations;
}

}  // namespace

Expected<ObjectFile, ImageError> ReadObject(SourceFile& source) {
  auto head = source.Hold(0, kElfHeaderSize);
  if (!head) return ReadFault(0, head.error());
  auto header = ReadElfHeader(*head, source.length(), ElfFileKind::Object);
  if (!header) return Unexpected(header.error());
  // Filled step by step, but a failing step returns only its error, so a caller never sees a
  // half-read object.
  ObjectFile object;
  auto sections = ReadSections(source, *header);
  if (!sections) return Unexpected(sections.error());
  object.sections = std::move(*sections);
  auto symbols = ReadSymbols(*header, object.sections);
  if (!symbols) return Unexpected(symbols.error());
  object.symbols = std::move(*symbols);
  auto relocations = ReadRelocations(*header, object.sections, object.symbols.size());
  if (!relocations) return Unexpected(relocations.error());
  object.relocations = std::move(*relocations);
  return object;
}

}  // namespace cfconv

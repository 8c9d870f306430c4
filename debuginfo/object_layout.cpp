/*
 * Turns an ELF file opened by libelf into a sorted list of loaded sections and a sorted list of
 * function symbols. PrepareSections runs first: for a relocatable object it gives each loaded
 * section an address, then patches the .debug_ sections in memory through ApplyRelocations. Its
 * section list and relocatable flag are then passed to ReadFunctionSymbols, so that symbols land
 * on the same addresses as the patched records. Layout problems come back as errors, while
 * unreadable symbols are merely left out.
 */
#include "object_layout.h"

#include <elf.h>
#include <gelf.h>

#include <algorithm>
#include <cstring>

namespace cfconv::debuginfo {
namespace {

// The deduced return type lets one helper serve functions whose DebugResult holds different value
// types.
auto Fail(const std::string& name, const std::string& what) {
  return Unexpected(DebugError{name + ": " + what});
}

std::string SectionName(Elf* elf, std::size_t stringSection, const GElf_Shdr& header) {
  const char* text = elf_strptr(elf, stringSection, header.sh_name);
  return text != nullptr ? text : "";
}

// Applies one relocation section to the words of the (DWARF) section it is for. A symbol's
// value is its offset in its section, to which that section's laid-out address is added.
DebugResult<void> ApplyRelocations(Elf* elf, const std::string& name, Elf_Scn* relocations, const GElf_Shdr& header,
                                   const std::vector<std::uint64_t>& base) {
  Elf_Scn* target = elf_getscn(elf, header.sh_info);
  Elf_Scn* symbols = elf_getscn(elf, header.sh_link);
  if (target == nullptr || symbols == nullptr) return Fail(name, "a relocation section names no section");
  Elf_Data* words = elf_getdata(target, nullptr);
  Elf_Data* entries = elf_getdata(relocations, nullptr);
  Elf_Data* table = elf_getdata(symbols, nullptr);
  // A section without data has nothing to patch, so this counts as success.
  if (words == nullptr || entries == nullptr || table == nullptr || words->d_buf == nullptr) return {};
  const bool rela = header.sh_type == SHT_RELA;
  const std::size_t entrySize = gelf_fsize(elf, rela ? ELF_T_RELA : ELF_T_REL, 1, EV_CURRENT);
  if (entrySize == 0) return Fail(name, "relocation entries of unknown size");
  const std::size_t count = entries->d_size / entrySize;
  auto* bytes = static_cast<unsigned char*>(words->d_buf);
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Rela entry{};
    if (rela) {
      if (gelf_getrela(entries, static_cast<int>(i), &entry) == nullptr) return Fail(name, "unreadable relocation");
    } else {
      GElf_Rel plain{};
      if (gelf_getrel(entries, static_cast<int>(i), &plain) == nullptr) return Fail(name, "unreadable relocation");
      // REL entries are copied into the RELA form so that the rest of the loop handles one type;
      // their addend is the word already stored in the section.
      entry.r_offset = plain.r_offset;
      entry.r_info = plain.r_info;
    }
    const auto type = GELF_R_TYPE(entry.r_info);
    if (type == R_MIPS_NONE) continue;
    if (type != R_MIPS_32) {
      return Fail(name, "relocation type " + std::to_string(type) + " in its debugging records is not one a MIPS "
                        "object's records use");
    }
    // The size is compared first so that the subtraction cannot wrap around.
    if (entry.r_offset > words->d_size || words->d_size - entry.r_offset < 4)
      return Fail(name, "a relocation lies outside its debugging section");
    GElf_Sym symbol{};
    if (gelf_getsym(table, static_cast<int>(GELF_R_SYM(entry.r_info)), &symbol) == nullptr)
      return Fail(name, "a relocation names no symbol");
    std::uint64_t value = symbol.st_value;
    // Sections that were not loaded have base 0, so a symbol in one of them keeps its plain
    // section offset. Reserved indexes beyond the table, such as SHN_ABS, also leave the value
    // alone.
    if (symbol.st_shndx != SHN_UNDEF && symbol.st_shndx < base.size()) value += base[symbol.st_shndx];
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + entry.r_offset, 4);  // little-endian, as the host is
    // For REL, a stored 0x10 against a symbol at offset 0 of a section laid out at 0x200 becomes
    // 0x210. Applying the same entry again would give 0x410, so an image must be relocated only
    // once. The sum is kept modulo 2^32, which makes negative addends work.
    word = static_cast<std::uint32_t>(value + (rela ? static_cast<std::uint64_t>(entry.r_addend) : word));
    std::memcpy(bytes + entry.r_offset, &word, 4);
  }
  return {};
}

}  // namespace

DebugResult<std::vector<SectionLayout>> PrepareSections(Elf* elf, const std::string& name, bool& relocatable) {
  GElf_Ehdr file{};
  if (gelf_getehdr(elf, &file) == nullptr) return Fail(name, "not an ELF file");
  if (file.e_ident[EI_CLASS] != ELFCLASS32 || file.e_ident[EI_DATA] != ELFDATA2LSB)
    return Fail(name, "not a 32-bit little-endian ELF file");
  relocatable = file.e_type == ET_REL;
  std::size_t sectionCount = 0;
  std::size_t stringSection = 0;
  if (elf_getshdrnum(elf, &sectionCount) != 0 || elf_getshdrstrndx(elf, &stringSection) != 0)
    return Fail(name, "its section headers cannot be read");

  std::vector<SectionLayout> sections;
  // Indexed by ELF section number, not by position in the sections list, which gets sorted.
  std::vector<std::uint64_t> base(sectionCount, 0);
  std::uint64_t next = 0;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header{};
    if (gelf_getshdr(scn, &header) == nullptr) return Fail(name, "a section header cannot be read");
    if ((header.sh_flags & SHF_ALLOC) == 0) continue;
    std::uint64_t address = header.sh_addr;
    if (relocatable) {
      // An alignment of 0 means no constraint in ELF; raising it to 1 avoids a division by zero
      // below.
      const std::uint64_t align = std::max<std::uint64_t>(header.sh_addralign, 1);
      // Rounds up to the alignment: with next 10 and align 8, 17 / 8 * 8 gives 16.
      address = (next + align - 1) / align * align;
      next = address + header.sh_size;
      if (next > UINT32_MAX) return Fail(name, "its sections do not fit in 32-bit addresses");
      base[elf_ndxscn(scn)] = address;
    }
    sections.push_back({SectionName(elf, stringSection, header), static_cast<std::uint32_t>(address),
                        static_cast<std::uint32_t>(header.sh_size), static_cast<std::uint32_t>(elf_ndxscn(scn))});
  }
  // Stable, so sections that share an address, as an empty one can with its successor, stay in
  // section order.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const SectionLayout& a, const SectionLayout& b) { return a.address < b.address; });
  if (!relocatable) return sections;

  // A second pass, because a relocation may refer to a section that comes later in the file: every
  // base must be known first.
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header{};
    if (gelf_getshdr(scn, &header) == nullptr) return Fail(name, "a section header cannot be read");
    if (header.sh_type != SHT_REL && header.sh_type != SHT_RELA) continue;
    Elf_Scn* target = elf_getscn(elf, header.sh_info);
    GElf_Shdr targetHeader{};
    if (target == nullptr || gelf_getshdr(target, &targetHeader) == nullptr) continue;
    if ((targetHeader.sh_flags & SHF_ALLOC) != 0) continue;  // the code's own: not the records'
    if (!SectionName(elf, stringSection, targetHeader).starts_with(".debug_")) continue;
    if (auto applied = ApplyRelocations(elf, name, scn, header, base); !applied) return Unexpected(applied.error());
  }
  return sections;
}

// Reads each SHT_SYMTAB section. An unreadable entry ends its table, but the symbols gathered
// before it are kept.
std::vector<FunctionSymbol> ReadFunctionSymbols(Elf* elf, const std::vector<SectionLayout>& sections,
                                                bool relocatable) {
  std::vector<FunctionSymbol> symbols;
  std::size_t stringSection = 0;
  if (elf_getshdrstrndx(elf, &stringSection) != 0) return symbols;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header{};
    if (gelf_getshdr(scn, &header) == nullptr || header.sh_type != SHT_SYMTAB) continue;
    Elf_Data* table = elf_getdata(scn, nullptr);
    if (table == nullptr || header.sh_entsize == 0) continue;
    const std::size_t count = table->d_size / header.sh_entsize;
    // Entry 0 of an ELF symbol table is the reserved undefined symbol.
    for (std::size_t i = 1; i < count; ++i) {
      GElf_Sym symbol{};
      if (gelf_getsym(table, static_cast<int>(i), &symbol) == nullptr) break;
      if (GELF_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
      const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
      std::uint64_t address = symbol.st_value;
      if (relocatable) {
        // In a relocatable object st_value is an offset in the symbol's section, matched here by
        // ELF index; a function whose section was not laid out is dropped.
        const auto home = std::find_if(sections.begin(), sections.end(),
                                       [&](const SectionLayout& s) { return s.index == symbol.st_shndx; });
        if (home == sections.end()) continue;
        address += home->address;
      }
      if (address > UINT32_MAX) continue;
      symbols.push_back({name != nullptr ? name : "", static_cast<std::uint32_t>(address),
                         static_cast<std::uint32_t>(symbol.st_size), GELF_ST_BIND(symbol.st_info) != STB_LOCAL});
    }
  }
  // SymbolAt does a binary search on this order and picks the first of several symbols at one
  // address; the stable sort makes that the one listed first in the file.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.address < b.address; });
  return symbols;
}

}  // namespace cfconv::debuginfo

/*
 * Reads a whole ELF32 file into memory and fills a CheckInput from it: section headers first, then
 * section names, then the text bytes, then the symbols sorted into functions, labels and objects.
 * Records are copied out through a bounds check, and one that does not fit ends the load with
 * nullopt. The text span points into the image's own byte vector, so those bytes must not be
 * resized or replaced afterwards.
 */
#include "image_input.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace cfconv::testing {
namespace {

template <typename Record>
std::optional<Record> RecordAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  // Testing the offset first keeps the unsigned subtraction from wrapping. In a 100-byte file a
  // 40-byte record fits at offset 60, but not at 61.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return std::nullopt;
  Record record;
  // Copied because the offset need not be aligned for Record.
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

std::string NameAt(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  std::string name;
  while (offset < bytes.size() && bytes[offset] != 0) name += static_cast<char>(bytes[offset++]);
  return name;
}

}  // namespace

std::optional<CheckImage> LoadCheckImage(const std::filesystem::path& path, ConversionMode mode) {
  std::ifstream file(path, std::ios::binary);
  CheckImage image;
  // A file that cannot be opened gives no bytes and fails the header test below.
  image.bytes.assign(std::istreambuf_iterator<char>(file), {});
  const auto& bytes = image.bytes;
  const auto header = RecordAt<Elf32_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) return std::nullopt;

  std::vector<Elf32_Shdr> sections;
  for (unsigned i = 0; i < header->e_shnum; ++i) {
    // The ull makes the sum 64-bit, so a large e_shoff cannot wrap round to a small offset.
    const auto section = RecordAt<Elf32_Shdr>(bytes, header->e_shoff + 40ull * i);
    if (!section) return std::nullopt;
    sections.push_back(*section);
  }
  if (header->e_shstrndx >= sections.size()) return std::nullopt;
  const std::uint64_t names = sections[header->e_shstrndx].sh_offset;

  CheckInput& in = image.input;
  in.merge = IsMerge(mode);
  std::optional<unsigned> text, symbols;
  for (unsigned i = 0; i < sections.size(); ++i) {
    const Elf32_Shdr& s = sections[i];
    const std::string name = NameAt(bytes, names + s.sh_name);
    in.sections.push_back({name, s.sh_addr, s.sh_size, (s.sh_flags & SHF_ALLOC) != 0,
                           (s.sh_flags & SHF_EXECINSTR) != 0});
    if (name == ".text" && !text) text = i;
    if (s.sh_type == SHT_SYMTAB && !symbols) symbols = i;
  }
  if (!text || !symbols || sections[*text].sh_offset + sections[*text].sh_size > bytes.size()) {
    return std::nullopt;
  }
  const Elf32_Shdr& t = sections[*text];
  in.textAddress = t.sh_addr;
  in.text = std::span<const std::uint8_t>(bytes).subspan(t.sh_offset, t.sh_size);

  const Elf32_Shdr& table = sections[*symbols];
  const std::uint64_t strings = sections.at(table.sh_link).sh_offset;
  for (std::uint64_t at = table.sh_offset; at + sizeof(Elf32_Sym) <= table.sh_offset + table.sh_size;
       at += sizeof(Elf32_Sym)) {
    const auto sym = RecordAt<Elf32_Sym>(bytes, at);
    if (!sym) return std::nullopt;
    const std::string name = NameAt(bytes, strings + sym->st_name);
    const CodeSymbol symbol{sym->st_value, sym->st_size, name};
    const unsigned type = ELF32_ST_TYPE(sym->st_info);
    // Weak and local functions, and names such as _start, fail this test and become labels.
    if (sym->st_info == ELF32_ST_INFO(STB_GLOBAL, STT_FUNC) && (name.empty() || name[0] != '_')) {
      in.functions.push_back(symbol);
      if (name == "main") in.mainAddress = sym->st_value;
    } else if ((type == STT_FUNC || type == STT_OBJECT) && !name.empty()) {
      in.labels.push_back(symbol);
    }
    // Separate from the chain above: a named object in .text is both label and object.
    if (type == STT_OBJECT && sym->st_shndx == *text) in.objects.push_back(symbol);
  }
  return image;
}

}  // namespace cfconv::testing

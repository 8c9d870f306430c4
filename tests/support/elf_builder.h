// Writes small ELF32 little-endian images byte by byte, for tests, seeds and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfconv::testing {

constexpr std::uint8_t kGlobalFunc = 0x12;  // binding global, type function
constexpr std::uint8_t kWeakFunc = 0x22;
constexpr std::uint8_t kLocalFunc = 0x02;
constexpr std::uint8_t kGlobalObject = 0x11;

struct ElfSection {
  std::string name;
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t type = 1;   // SHT_PROGBITS
  std::uint32_t flags = 6;  // SHF_ALLOC | SHF_EXECINSTR
};

// Name offsets that point at or past the end of the string table, which is the last thing in
// the file: a name that begins exactly at the end of the file, or one byte beyond it.
constexpr std::int64_t kNameAtEndOfFile = -2;
constexpr std::int64_t kNamePastEndOfFile = -3;

struct ElfSymbol {
  std::string name;
  std::uint32_t value = 0;
  std::uint8_t info = kGlobalFunc;
  std::int64_t nameOffset = -1;  // -1: where the name is stored
  std::uint32_t size = 0;
};

struct ElfBuilder {
  std::vector<ElfSection> sections;  // after the null section, in header-table order
  std::vector<ElfSymbol> symbols;    // after the null symbol
  bool withSymbolTable = true;
  bool withStringTable = true;
  std::uint16_t sectionHeaderSize = 40;
  std::int64_t symbolTableSizeAdjust = 0;  // added to the symbol table's sh_size
  std::int64_t stringTableSizeAdjust = 0;  // added to the string table's sh_size
  std::uint16_t type = 2;                  // e_type: ET_EXEC
  std::uint16_t machine = 8;               // e_machine: EM_MIPS

  ElfBuilder& Text(std::uint32_t address, const std::vector<std::uint32_t>& words, std::string name = ".text");
  ElfBuilder& Function(std::string name, std::uint32_t value, std::uint8_t info = kGlobalFunc);
  ElfBuilder& Object(std::string name, std::uint32_t value, std::uint32_t size, std::uint8_t info = kGlobalObject);
  std::vector<std::uint8_t> Build() const;

  // Section indices in the built image: the sections above from 1, then these three.
  std::uint32_t NameTableIndex() const { return static_cast<std::uint32_t>(sections.size()) + 1; }
  std::uint32_t SymbolTableIndex() const { return NameTableIndex() + 1; }
  std::uint32_t StringTableIndex() const { return SymbolTableIndex() + (withSymbolTable ? 1 : 0); }
};

// Little-endian fields of a built image, to break it after the build.
std::uint32_t Get32(const std::vector<std::uint8_t>& image, std::size_t at);
void Put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value);
void Put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value);
// Where section k's header begins (e_shoff + 40 k).
std::size_t SectionHeaderAt(const std::vector<std::uint8_t>& image, std::uint32_t k);

std::vector<std::uint8_t> WordsToBytes(const std::vector<std::uint32_t>& words);

// A small linked image of two functions, main calling TouchRead with a JAL into program flash,
// for the tests that run whole programs on a file.
ElfBuilder TwoFunctionImage();

}  // namespace cfconv::testing

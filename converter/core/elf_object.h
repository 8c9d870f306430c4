// The relocatable object reader: the sections, the symbols and the relocations of one object as
// the compiler or the assembler wrote it, for add_cfunction's data step before the link.
//
// It reads by the rules of the image reader (elf_image.h): the records are decoded whole, every
// table must lie inside the file and every index must name an entry of its table, and a refusal
// carries where in the file the fault lies and the value found there.
#pragma once

#include <elf.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "elf_image.h"
#include "expected.h"
#include "source_file.h"

namespace cfconv {

struct ObjectSection {
  std::string name;                    // control characters escaped: names go into messages
  Elf32_Shdr header{};
  std::span<const std::uint8_t> bytes;  // the contents; empty for a section of no bytes in the file (NOBITS)
  bool Allocated() const { return (header.sh_flags & SHF_ALLOC) != 0; }
};

struct ObjectSymbol {
  std::string name;  // control characters escaped
  Elf32_Sym record{};
  unsigned Type() const { return ELF32_ST_TYPE(record.st_info); }
  unsigned Binding() const { return ELF32_ST_BIND(record.st_info); }
};

// One relocation: the word at `offset` of section `section` refers to symbol `symbol`.
struct ObjectRelocation {
  std::uint32_t section = 0;  // the index of the section it applies to
  std::uint32_t offset = 0;
  std::uint32_t symbol = 0;   // an index into ObjectFile::symbols
  std::uint32_t type = 0;     // R_MIPS_...
};

struct ObjectFile {
  std::vector<ObjectSection> sections;   // by index, the null section first
  std::vector<ObjectSymbol> symbols;     // of the symbol table, by index (empty without one)
  std::vector<ObjectRelocation> relocations;  // in the order of their tables
};

// Reads the object. Its views are of the source's bytes: the source must outlive the result.
Expected<ObjectFile, ImageError> ReadObject(SourceFile& source);

}  // namespace cfconv

// The reader's first step: the ELF file opened by libelf, its loaded sections listed and, for a
// relocatable object, laid out at addresses of their own with the relocations of the DWARF
// sections applied, so that libdw then reads the records as those of a linked image.
#pragma once

#include <libelf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug_info.h"

namespace cfconv::debuginfo {

// Lays out an object's loaded sections from address 0 on, in section order, each at its
// alignment, and adds each relocation of a non-loaded (DWARF) section's words to them.
// elf must be opened on memory the caller owns and may write. For a linked image, lists the
// loaded sections as they are. Returns the sections in address order.
DebugResult<std::vector<SectionLayout>> PrepareSections(Elf* elf, const std::string& name, bool& relocatable);

// The function symbols of the symbol table, in address order (in an object, at the layout's
// addresses).
std::vector<FunctionSymbol> ReadFunctionSymbols(Elf* elf, const std::vector<SectionLayout>& sections, bool relocatable);

}  // namespace cfconv::debuginfo

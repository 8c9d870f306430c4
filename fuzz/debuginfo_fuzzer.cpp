// Reads arbitrary bytes as an image's or an object's DWARF records, as cfsim --elf reads the
// image it is given, and asks the records what cfsim and the other readers ask: the place, the
// function and the symbol of addresses, and the text of each place. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "debug_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace dbg = cfconv::debuginfo;
  auto info = dbg::ReadDebugInfo(std::span<const std::uint8_t>(data, size), "fuzz");
  if (!info) return 0;
  std::size_t asked = 0;
  auto ask = [&](std::uint32_t address) {
    (void)dbg::PlaceText(*info, dbg::Locate(*info, address));
    (void)dbg::SymbolAt(*info, address);
    (void)dbg::SectionOf(*info, address);
    ++asked;
  };
  for (const dbg::LineRow& row : info->lines) {
    if (asked > 2000) break;
    ask(row.address);
  }
  for (const dbg::FunctionRecord& f : info->functions) {
    if (asked > 4000) break;
    ask(f.entry);
    (void)dbg::FindFunction(*info, f.name);
    for (const dbg::Parameter& p : f.parameters) (void)dbg::PlaceText(*info, p.declared);
  }
  for (const dbg::Variable& v : info->variables)
    if (v.address) (void)dbg::SectionOf(*info, *v.address);
  return 0;
}

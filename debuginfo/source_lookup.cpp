// Queries on the records: the row, the function and the inlined chain of an address.
#include <algorithm>

#include "debug_info.h"

namespace cfconv::debuginfo {

bool FunctionRecord::Contains(std::uint32_t address) const {
  return std::any_of(ranges.begin(), ranges.end(), [&](const AddressRange& r) { return r.Contains(address); });
}

const LineRow* LineAt(const DebugInfo& info, std::uint32_t address) {
  const auto& rows = info.lines;
  auto after = std::upper_bound(rows.begin(), rows.end(), address,
                                [](std::uint32_t a, const LineRow& row) { return a < row.address; });
  if (after == rows.begin()) return nullptr;
  auto last = std::prev(after);
  if (last->endSequence) return nullptr;
  // Of the rows at that address, the last that starts a statement, as a debugger shows it.
  for (auto row = last;; --row) {
    if (row->address != last->address || row->endSequence) break;
    if (row->isStmt) return &*row;
    if (row == rows.begin()) break;
  }
  return &*last;
}

const FunctionRecord* FunctionAt(const DebugInfo& info, std::uint32_t address) {
  // Functions are in entry order, and the one that holds the address starts at or before it;
  // a function of several ranges may hold code beyond a later one, so all before are asked.
  const auto& functions = info.functions;
  auto after = std::upper_bound(functions.begin(), functions.end(), address,
                                [](std::uint32_t a, const FunctionRecord& f) { return a < f.entry; });
  for (auto f = after; f != functions.begin();) {
    --f;
    if (f->Contains(address)) return &*f;
  }
  // An entry above the function's lowest range (DW_AT_entry_pc): rare enough to ask them all.
  for (auto f = after; f != functions.end(); ++f)
    if (f->Contains(address)) return &*f;
  return nullptr;
}

const FunctionRecord* FindFunction(const DebugInfo& info, std::string_view name) {
  for (const FunctionRecord& f : info.functions)
    if (f.name == name) return &f;
  return nullptr;
}

const FunctionSymbol* SymbolAt(const DebugInfo& info, std::uint32_t address) {
  const auto& symbols = info.symbols;
  auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                [](std::uint32_t a, const FunctionSymbol& s) { return a < s.address; });
  // Of symbols at one address (an alias), the first; one without a size reaches the next.
  for (auto s = after; s != symbols.begin();) {
    --s;
    if (s != symbols.begin() && std::prev(s)->address == s->address) continue;
    const bool inside = s->size != 0 ? address - s->address < s->size
                                     : after == symbols.end() || address < after->address;
    return inside ? &*s : nullptr;
  }
  return nullptr;
}

AddressSource Locate(const DebugInfo& info, std::uint32_t address) {
  AddressSource source;
  const LineRow* row = LineAt(info, address);
  const FunctionRecord* function = FunctionAt(info, address);
  if (function == nullptr) {
    if (row != nullptr) source.frames.push_back({"", row->place});
    return source;
  }
  const auto caller = static_cast<std::uint32_t>(function - info.functions.data());
  // The inlined copies that hold the address, outermost first (the list is by caller and depth).
  std::vector<const InlinedCall*> chain;
  auto first = std::lower_bound(info.inlinedCalls.begin(), info.inlinedCalls.end(), caller,
                                [](const InlinedCall& call, std::uint32_t c) { return call.caller < c; });
  for (auto call = first; call != info.inlinedCalls.end() && call->caller == caller; ++call) {
    if (call->depth != chain.size() + 1) continue;
    if (std::any_of(call->ranges.begin(), call->ranges.end(),
                    [&](const AddressRange& r) { return r.Contains(address); }))
      chain.push_back(&*call);
  }
  SourcePlace place = row != nullptr ? row->place : SourcePlace{};
  for (auto call = chain.rbegin(); call != chain.rend(); ++call) {
    source.frames.push_back({(*call)->function, place});
    place = (*call)->callSite;
  }
  source.frames.push_back({function->name, place});
  return source;
}

std::string_view FileName(const DebugInfo& info, const SourcePlace& place) {
  if (place.file >= info.files.size()) return {};
  return info.files[place.file].name;
}

std::string PlaceText(const DebugInfo& info, const SourcePlace& place) {
  if (!place.Known() || place.file >= info.files.size()) return "";
  return std::string(FileName(info, place)) + ":" + std::to_string(place.line);
}

std::string PlaceText(const DebugInfo& info, const AddressSource& source) {
  if (source.frames.empty()) return "";
  std::string text;
  for (std::size_t i = 0; i < source.frames.size(); ++i) {
    const SourceFrame& frame = source.frames[i];
    const std::string where = PlaceText(info, frame.place);
    if (i == 0) {
      text = where;
      if (!frame.function.empty()) text += (text.empty() ? "in " : " in ") + frame.function;
    } else {
      text += ", inlined into " + frame.function;
      if (!where.empty()) text += " at " + where;
    }
  }
  return text;
}

std::optional<SectionPlace> SectionOf(const DebugInfo& info, std::uint32_t address) {
  for (const SectionLayout& section : info.sections) {
    if (address >= section.address && address - section.address < section.size)
      return SectionPlace{section.name, address - section.address};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> AddressOf(const DebugInfo& info, std::string_view section, std::uint32_t offset) {
  for (const SectionLayout& s : info.sections)
    if (s.name == section && offset <= s.size) return s.address + offset;
  return std::nullopt;
}

}  // namespace cfconv::debuginfo

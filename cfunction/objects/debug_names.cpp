/*
 * Turns an object's debugging records into names for its data: one pass over the variables picks
 * out local aggregates and function statics, and a closure kept in the result answers line queries
 * later, on demand.
 */
#include "debug_names.h"

#include <memory>

#include "debug_info.h"

namespace cfconv::objects {

namespace {

const char* AggregateKind(debuginfo::TypeKind kind) {
  switch (kind) {
    case debuginfo::TypeKind::Array: return "array";
    case debuginfo::TypeKind::Structure: return "structure";
    case debuginfo::TypeKind::Union: return "union";
    default: return nullptr;
  }
}

}  // namespace

SourceNames ReadSourceNames(std::span<const std::uint8_t> bytes, const std::string& name) {
  SourceNames names;
  auto read = debuginfo::ReadDebugInfo(bytes, name);
  // lineAt stays unset here, so InitialisedLocals tests it before calling.
  if (!read || !read->HasLines()) return names;
  // Shared with the closure below, which outlives this call.
  auto info = std::make_shared<const debuginfo::DebugInfo>(std::move(*read));
  for (const debuginfo::Variable& variable : info->variables) {
    if (variable.storage == debuginfo::Storage::Local) {
      if (const char* kind = AggregateKind(variable.type.kind))
        names.aggregates.push_back({variable.function, kind, variable.name, variable.declared.line});
    } else if (variable.storage == debuginfo::Storage::FunctionStatic && variable.address) {
      // Section and offset form the key that StaticOwner looks up.
      if (auto place = debuginfo::SectionOf(*info, *variable.address))
        names.statics.push_back({place->section, place->offset, variable.name, variable.function});
    }
  }
  names.lineAt = [info](std::string_view section, std::uint32_t offset) -> std::optional<std::uint32_t> {
    const auto address = debuginfo::AddressOf(*info, section, offset);
    if (!address) return std::nullopt;
    const debuginfo::LineRow* row = debuginfo::LineAt(*info, *address);
    // An end-of-sequence row marks the address just past the code, so its line describes no
    // instruction.
    if (!row || row->endSequence) return std::nullopt;
    return row->place.line;
  };
  return names;
}

}  // namespace cfconv::objects

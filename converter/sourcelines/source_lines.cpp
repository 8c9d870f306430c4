#include "source_lines.h"

#include "debug_info.h"

namespace cfconv {

std::vector<std::optional<SourcePlace>> FindSourcePlaces(const std::string& sourcePath,
                                                         const std::vector<std::uint32_t>& addresses) {
  std::vector<std::optional<SourcePlace>> places(addresses.size());
  if (sourcePath.empty() || sourcePath == "-") return places;  // standard input is read once
  debuginfo::DebugResult<debuginfo::DebugInfo> info = debuginfo::ReadDebugInfo(sourcePath);
  if (!info || !info->HasLines()) return places;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const debuginfo::AddressSource source = debuginfo::Locate(*info, addresses[i]);
    if (!source.Known()) continue;
    const debuginfo::SourceFrame& frame = source.frames.front();
    places[i] = SourcePlace{std::string(debuginfo::FileName(*info, frame.place)), frame.place.line, frame.function};
  }
  return places;
}

}  // namespace cfconv

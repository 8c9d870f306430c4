// Writes the bus lines as a Value Change Dump, 1 ns timescale.
#pragma once

#include <string>
#include <vector>

#include "bus_monitor.h"

namespace cfsim {

// endPs: the end of the recording; a last time stamp there lets viewers and decoders see the
// state after the last edge (a STOP as the last edge, for one).
std::string VcdText(bool initialScl, bool initialSda, const std::vector<BusEdge>& edges, std::uint64_t endPs);
bool WriteVcd(const std::string& path, bool initialScl, bool initialSda, const std::vector<BusEdge>& edges,
              std::uint64_t endPs, std::string* error);

}  // namespace cfsim

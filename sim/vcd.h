// Writes the bus lines as a Value Change Dump, 1 ns timescale.
#pragma once

#include <string>
#include <vector>

#include "bus_monitor.h"

namespace cfsim {

std::string VcdText(bool initialScl, bool initialSda, const std::vector<BusEdge>& edges);
bool WriteVcd(const std::string& path, bool initialScl, bool initialSda, const std::vector<BusEdge>& edges,
              std::string* error);

}  // namespace cfsim

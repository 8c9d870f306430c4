// Text reports of a run: host calls, decoded bus transactions, bus problems, timing figures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "board.h"
#include "bus_monitor.h"

namespace cfsim {

std::string FormatServiceCall(const ServiceCall& call);

// Bus events grouped into transfers, one line per transfer from START to STOP, e.g.
// "START 70+ A3+ RESTART 71+ 06- STOP"; "+" is an ACK, "-" a NACK.
std::vector<std::string> FormatTransfers(const std::vector<BusEvent>& events, std::size_t first);

// A table of the fast-mode parameters: minimum required, smallest and largest seen, violations.
std::vector<std::string> FormatTimingReport(const BusMonitor& monitor);

}  // namespace cfsim

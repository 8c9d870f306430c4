// Text reports of a run: the loaded blocks, and for each call its result, host calls, decoded
// bus transactions, bus problems and timing figures.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "devices/board.h"
#include "devices/bus_monitor.h"
#include "engine/call_runner.h"
#include "engine/machine.h"

namespace cfsim {

std::string FormatServiceCall(const ServiceCall& call);

// Bus events grouped into transfers, one line per transfer from START to STOP, e.g.
// "START 70+ A3+ RESTART 71+ 06- STOP"; "+" is an ACK, "-" a NACK.
std::vector<std::string> FormatTransfers(const std::vector<BusEvent>& events, std::size_t first);

// A table of the fast-mode parameters: minimum required, smallest and largest seen, violations.
std::vector<std::string> FormatTimingReport(const std::array<TimingFigure, kTimingParameterCount>& figures);
// "meets fast mode", "FAILS fast mode" or "not seen".
const char* TimingVerdict(const TimingFigure& figure);

// Per pin: its edges in the call, and the count, shortest and longest (ns) of its high and its
// low phases: "    RB5  6 edges, high 3, 400.000 .. 400.000 ns; low 2, 850.000 .. 850.000 ns".
std::vector<std::string> FormatPulses(const std::vector<PinPulses>& pins);

// One line per loaded block (name, size, address, entry), then the CPU clock.
void PrintBlocks(std::ostream& out, const Machine& machine);
// Everything one call did; the timing table only when the call used the bus.
// An error that names a line of the listing names it as "LISTING:LINE: ".
void PrintCall(std::ostream& out, const Machine& machine, const CallOutcome& outcome, bool showServices,
               const std::string& listingPath);

}  // namespace cfsim

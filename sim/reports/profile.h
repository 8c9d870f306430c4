// cfsim --profile: where the instructions and the simulated time of a run went, in valgrind's
// callgrind format, for callgrind_annotate and KCachegrind: per function and C line, the calls
// between functions with what each cost in all, the host's services as functions of their own.
#pragma once

#include <cstdint>
#include <string>

#include "reports/execution_tally.h"

namespace cfsim {

struct ProfileHeader {
  std::string creator;  // "cfsim 1.2.0"
  std::string command;  // what ran: the listing and the calls
  std::uint32_t cpuHz = 0;  // the simulated clock, which makes cycles nanoseconds
};

// The profile's text: events Ir (instructions) and ns (simulated nanoseconds); its summary is
// the run's instructions and time.
std::string CallgrindProfile(const ExecutionTally& tally, const ProfileHeader& header);

}  // namespace cfsim

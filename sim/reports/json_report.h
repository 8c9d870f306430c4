// The run as JSON, for test suites and other programs: every call with its arguments before and
// after, result, times, host calls, bus transfers, bus problems and timing figures. The README
// describes the fields.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/call_runner.h"
#include "engine/machine.h"

namespace cfsim {

nlohmann::json CallJson(const Machine& machine, const CallOutcome& outcome);

// The whole run: the program, the listing, the loaded blocks and the calls made.
nlohmann::json RunJson(const std::string& version, const std::string& listingPath, const Machine& machine,
                       std::vector<nlohmann::json> calls);

}  // namespace cfsim

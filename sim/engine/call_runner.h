// Running the calls of a command line on a machine: which address, which argument style, and
// what each call did.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/bus_monitor.h"
#include "devices/pulses.h"
#include "engine/call_target.h"
#include "engine/machine.h"

namespace cfsim {

// How a call passes its arguments. ByPlace: BASIC integers for the entry of a block (a Merge
// block's main, a Join block's function), plain values for the other functions of a block.
enum class CallStyle { ByPlace, Basic, Plain };

struct CallRequest {
  std::string name;
  CallStyle style = CallStyle::ByPlace;
  std::vector<BasicValue> args;  // as written: a plain call takes INTEGERs only
};

// A call resolved against the loaded blocks.
struct PreparedCall {
  std::string name;
  std::uint32_t address = 0;
  bool basic = false;
  std::vector<CallArg> args;
  CallTarget target;  // what the name reached
};

// Resolves every call before any runs. An argument that does not fit, more than ten of them
// and a name that leads nowhere are usage errors.
SimResult<std::vector<PreparedCall>> PrepareCalls(const Machine& machine, const std::vector<CallRequest>& requests);

// One call as it ran: the request, the machine's result and the bus figures of the call alone.
struct CallOutcome {
  PreparedCall call;
  CallResult result;
  std::array<TimingFigure, kTimingParameterCount> figures{};
  bool usedBus = false;
  std::vector<PinPulses> pulses;  // of the pins --pulses names, filled in by the caller
  std::uint64_t waveformEdgesLeftOut = 0;  // beyond --vcd-edges, filled in by the caller
};

CallOutcome RunCall(Machine& machine, const PreparedCall& call);

}  // namespace cfsim

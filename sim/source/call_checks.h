// What an image's records tell about a BASIC call before its first instruction: whether the
// function returns the 64 bits BASIC takes, and whether each argument is of the type its
// parameter points to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug_info.h"
#include "engine/call_runner.h"
#include "engine/code_place.h"

namespace cfsim {

struct RecordWarning {
  std::string text;
  CodePlace place;  // the definition of the function or the parameter it is about
};

// The warnings for a call of the function whose code starts at imageAddress, empty when the
// records see nothing wrong (or know nothing of the function).
std::vector<RecordWarning> CheckBasicCall(const cfconv::debuginfo::DebugInfo& records, std::uint32_t imageAddress,
                                        const PreparedCall& call, FloatFormat format);

}  // namespace cfsim

// cfsim --coverage: which C lines and functions a run reached, as an lcov tracefile (for lcov
// and genhtml): every line of the loaded code with how often execution came into it, as gcov
// counts them (a loop body run 4 times counts 4, not its instructions), and every function
// with how often it was called; what never ran counts 0.
#pragma once

#include <string>

#include "reports/execution_tally.h"

namespace cfsim {

// The tracefile's text, one record per source file, under the test name (lcov's TN, letters,
// digits and '_').
std::string LcovTracefile(const ExecutionTally& tally, const std::string& testName);

}  // namespace cfsim

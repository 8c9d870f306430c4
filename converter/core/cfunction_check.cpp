/*
 * Answers every check with an empty list of findings, its input unread.
 */
#include "cfunction_check.h"

namespace cfconv {

std::vector<CheckFinding> CheckCFunction(const CheckInput&) { return {}; }

}  // namespace cfconv

// cfconv-cli --into PROGRAM: the listing's blocks put into a BASIC program, which is written back.
#pragma once

#include "cli_options.h"

namespace cfconv::cli {

// Converts, updates the program's blocks and writes the program to DESTINATION (PROGRAM itself
// by default, "-": standard output); returns the exit status. Nothing is written when the
// source or the program is refused.
int RunIntoProgram(const CommandLine& line);

}  // namespace cfconv::cli

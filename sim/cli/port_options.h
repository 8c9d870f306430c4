// The command line's options for the chip's ports and for the memory a call may use: what each
// takes and what it puts in the command line. Each fails with a usage error when the value is
// not good.
#pragma once

#include <string>

#include "sim_error.h"

namespace cfsim {

struct CommandLine;

SimResult<> ApplyPinLevel(CommandLine& line, const std::string& value);   // --pin-level RB3=1
SimResult<> ApplyPulses(CommandLine& line, const std::string& value);     // --pulses RB5,RB6
SimResult<> ApplyI2cPins(CommandLine& line, const std::string& value);    // --i2c-pins RB8,RB9
SimResult<> ApplyAllowRam(CommandLine& line, const std::string& value);   // --allow-ram START:LENGTH
SimResult<> ApplyStack(CommandLine& line, const std::string& value);      // --stack BYTES

}  // namespace cfsim

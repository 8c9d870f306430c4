// The command line's options for the chip's ports and for the memory a call may use: what each
// takes and what it puts in the command line. Each returns a problem text, empty when the value
// is good.
#pragma once

#include <string>

namespace cfsim {

struct CommandLine;

std::string ApplyPinLevel(CommandLine& line, const std::string& value);   // --pin-level RB3=1
std::string ApplyPulses(CommandLine& line, const std::string& value);     // --pulses RB5,RB6
std::string ApplyI2cPins(CommandLine& line, const std::string& value);    // --i2c-pins RB8,RB9
std::string ApplyAllowRam(CommandLine& line, const std::string& value);   // --allow-ram START:LENGTH
std::string ApplyStack(CommandLine& line, const std::string& value);      // --stack BYTES

}  // namespace cfsim

// cfconv-cli's lines on standard error, all in one shape: "cfconv-cli: FILE: error: ..." and
// "cfconv-cli: FILE[:LINE][: ADDRESS]: warning: ...", as compilers and binutils write them.
#pragma once

#include <cstddef>
#include <string>

#include "conversion.h"

namespace cfconv::cli {

// "cfconv-cli: FILE:LINE: KIND: MESSAGE"; line 0: the file as a whole.
void PrintDiagnostic(const std::string& file, std::size_t line, const char* kind, const std::string& message);

// The run's report lines and then its findings, each once.
void PrintOutcome(const std::string& source, const std::string& destination, const RunOutcome& outcome);

}  // namespace cfconv::cli

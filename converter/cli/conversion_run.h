// The conversion runs of cfconv-cli: into a listing file or standard output, and into a program.
#pragma once

#include "cli_options.h"
#include "conversion.h"

namespace cfconv::cli {

// The run's files, clock and progress lines as the command line sets them up; keepListing: the
// outcome holds the whole listing.
ConversionIo CliConversionIo(const CommandLine& line, bool keepListing);

// The name a run gives its CFunction and its listing's file line.
std::string BaseName(const CommandLine& line, const std::string& derived);

// The listing into DESTINATION or standard output; returns the exit status.
int RunToDestination(const CommandLine& line);

}  // namespace cfconv::cli

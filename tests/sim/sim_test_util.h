// Helpers shared by the simulator tests: reading listings built into the test tree.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "engine/machine.h"
#include "listing/listing_reader.h"

// ReadListingFile (listing_reader.h) reads the listings the build made.

namespace cfsim {

// What ended a call early, "" when it returned.
inline std::string FaultOf(const CallResult& r) { return r.fault ? r.fault->message : ""; }

}  // namespace cfsim

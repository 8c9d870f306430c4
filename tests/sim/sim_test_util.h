// Helpers shared by the simulator tests: reading listings built into the test tree.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "listing/listing_reader.h"

// ReadListingFile (listing_reader.h) reads the listings the build made.

// Helpers shared by the simulator tests: reading listings built into the test tree.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "listing_reader.h"

namespace cfsim {

inline ListingReadResult ReadListingFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  ListingReadResult r = ReadListing(s.str());
  if (!in && r.ok()) r.error = "cannot read " + path;
  return r;
}

}  // namespace cfsim

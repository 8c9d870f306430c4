// Small images that a conversion must refuse, each with the reason its refusal line gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfconv::testing {

struct MalformedImage {
  std::string what;
  bool join = false;  // refused in Join (the others are refused in Merge and Join alike)
  std::vector<std::uint8_t> bytes;
  std::string reason;  // the refusal line's text after "cannot convert SOURCE: "
};

std::vector<MalformedImage> MalformedImages();

}  // namespace cfconv::testing

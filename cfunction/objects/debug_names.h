// The names an object's debugging records give the data step (SourceNames): the line of each
// piece of code, the local arrays and structures, and where each function's static lies.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "object_data.h"

namespace cfconv::objects {

// Empty names for an object without records, or whose records cannot be read: the step then
// names what the symbols name.
SourceNames ReadSourceNames(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace cfconv::objects

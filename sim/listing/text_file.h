// The files cfsim reads (listings, register values), whole.
#pragma once

#include <cstddef>
#include <string>

#include "sim_error.h"

namespace cfsim {

// The content of the regular file at path. Anything else (a folder, a named pipe, a device) is
// refused at once, without waiting for a writer, and so is a file larger than maxBytes (with the
// text tooLarge); the error says what is wrong: "it is a folder", "cannot open it: ...".
SimResult<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes, const std::string& tooLarge);

}  // namespace cfsim

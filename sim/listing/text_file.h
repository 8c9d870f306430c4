// The files cfsim reads (listings, register values), whole.
#pragma once

#include <cstddef>
#include <string>

namespace cfsim {

// Reads the regular file at path into text. Anything else (a folder, a named pipe, a device) is
// refused at once, without waiting for a writer, and so is a file larger than maxBytes (with the
// text tooLarge). Returns an empty string, or what is wrong: "it is a folder", "cannot open it: ...".
std::string ReadRegularFile(const std::string& path, std::size_t maxBytes, const std::string& tooLarge,
                            std::string* text);

}  // namespace cfsim

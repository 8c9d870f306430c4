/*
 * Turns an errno value into an IoError holding its own copy of strerror's text.
 */
#include "io_error.h"

#include <cstring>

namespace cfconv::io {

IoError SystemError(int error) { return IoError{std::strerror(error)}; }

}  // namespace cfconv::io

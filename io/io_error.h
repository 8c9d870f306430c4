// The error record of the io library: what went wrong with a file, as the sentence a refusal line
// ends with (the system's text for an errno, or a sentence of our own).
#pragma once

#include <string>

#include "expected.h"

namespace cfconv::io {

struct IoError {
  std::string message;
};

template <typename T = void>
using IoResult = Expected<T, IoError>;

// The error for an errno value: its text, as strerror gives it.
IoError SystemError(int error);

}  // namespace cfconv::io

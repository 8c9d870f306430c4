// cfsim's one result type: a value, or the error that kept a function from making it. The
// error is one record for the whole simulator, the sentence the user reads and what kind of
// mistake it is, which decides cfsim's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "expected.h"

namespace cfsim {

struct SimError {
  enum class Kind {
    Failure,  // a file, the listing or the machine: exit status 1
    Usage,    // the command line asks for what cannot be: exit status 2
  };
  std::string message;
  Kind kind = Kind::Failure;
  std::size_t line = 0;  // the listing's line the message is about, 0 when none
  std::optional<std::uint32_t> instruction = std::nullopt;  // the loaded address of the instruction it is about
};

template <typename T = void>
using SimResult = cfconv::Expected<T, SimError>;

inline auto Failure(std::string message, std::size_t line = 0) {
  return cfconv::Unexpected(SimError{std::move(message), SimError::Kind::Failure, line, std::nullopt});
}
inline auto UsageError(std::string message) {
  return cfconv::Unexpected(SimError{std::move(message), SimError::Kind::Usage, 0, std::nullopt});
}

// The error as it names a file: "PATH:N: message" at the file's line N (of a whole BASIC
// program, when the listing is one), or "PATH: message" when it names no line.
inline SimError InFile(const std::string& path, SimError error) {
  error.message = path + ":" + (error.line != 0 ? std::to_string(error.line) + ":" : "") + " " + error.message;
  return error;
}

}  // namespace cfsim

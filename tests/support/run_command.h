// Runs a shell command for a test and returns what it wrote on stdout, with its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace cfconv::testing {

struct CommandResult {
  std::string output;
  int exitCode = -1;  // -1 when the command could not run or was killed
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace cfconv::testing

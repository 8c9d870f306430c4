// Runs a shell command for a test and returns what it wrote on stdout, with its exit status; or
// runs a program in a folder and returns both of its streams.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.h"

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

struct FolderRunResult {
  int status = -1;  // -1 when the program was killed
  std::string out, err;
};

// Runs PROGRAM ARGS in the folder with the environment's additions env ("NAME=VALUE ...", put
// before it as in a shell); its streams go through files in the folder, removed afterwards.
inline FolderRunResult RunInFolder(const std::filesystem::path& dir, const std::string& env,
                                   const std::string& program, const std::string& args) {
  const std::string command = "cd '" + dir.string() + "' && env " + env + " '" + program + "' " + args +
                              " >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  FolderRunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(dir / "stdout.txt");
  r.err = ReadFile(dir / "stderr.txt");
  std::filesystem::remove(dir / "stdout.txt");
  std::filesystem::remove(dir / "stderr.txt");
  return r;
}

}  // namespace cfconv::testing

// cfconv-cli in unlucky runs: interrupted by real signals while it writes a large listing (no
// temporary file stays behind and the destination is whole, old or new), out of memory, synced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "elf_builder.h"
#include "test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace cfconv::testing;

std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".cfconv-", 0) == 0) found.push_back(entry.path().string());
  return found;
}

// Whether the process holds a new file for the folder: an unnamed one (shown as deleted) or a
// named temporary file.
bool WritingInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.rfind(folder.string() + "/", 0) == 0 &&
        (target.find(" (deleted)") != std::string::npos || target.find("/.cfconv-") != std::string::npos))
      return true;
  }
  return false;
}

pid_t Start(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {CFCONV_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, CFCONV_CLI, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(CliSignals, InterruptedWriteLeavesTheDestinationWholeAndNoTemporaryFile) {
  TemporaryFolder folder;
  const fs::path dir = folder.path;
  ElfBuilder elf;  // 16 MiB of text: a listing of about 40 MB
  elf.Text(0x9D000000, std::vector<std::uint32_t>(std::size_t{1} << 22, 0x01234567)).Function("main", 0x9D000000);
  WriteFile(dir / "big.elf", elf.Build());
  const std::string source = (dir / "big.elf").string();
  const std::string destination = (dir / "out.bas").string();

  // The whole listing, for comparison.
  pid_t whole = Start({"--merge", source, destination});
  ASSERT_GT(whole, 0);
  int status = 0;
  waitpid(whole, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::uintmax_t listingSize = fs::file_size(destination);

  // A kill that no handler sees leaves nothing only where the file system has unnamed files.
  int probe = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  const bool unnamedFiles = probe >= 0;
  if (probe >= 0) close(probe);

  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    if (signal == SIGKILL && !unnamedFiles) continue;
    SCOPED_TRACE(strsignal(signal));
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      WriteFile(destination, "old");
      pid_t pid = Start({"--merge", source, destination});
      ASSERT_GT(pid, 0);
      status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // done before it was caught writing
        if (WritingInto(pid, dir)) {
          kill(pid, signal);
          waitpid(pid, &status, 0);
          caught = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (!caught && waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the conversion did not end";
      }
      // Old or new, never a part; a signal just after the rename finds the new listing in place.
      const std::uintmax_t size = fs::file_size(destination);
      EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
      if (size != listingSize) {
        EXPECT_EQ(ReadFile(destination), "old");
        if (caught) {
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
      }
    }
    EXPECT_TRUE(caught) << "no attempt was caught while writing";
  }
}

// Runs the program with its address space limited, its standard error into a file.
[[maybe_unused]] int RunWithMemoryLimit(const std::vector<std::string>& args, rlim_t bytes, const fs::path& errors) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::vector<std::string> all = {CFCONV_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(CFCONV_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CliMemory, OutOfMemoryIsOneLineAndExitOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TemporaryFolder folder;
  const fs::path dir = folder.path;
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x03E00008, 0}).Function("main", 0x9D000000);
  const fs::path source = dir / "huge.elf";
  WriteFile(source, elf.Build());
  fs::resize_file(source, std::uintmax_t{1} << 30);  // a sound image, padded with 1 GiB of (sparse) zeros
  WriteFile(dir / "out.bas", "old");

  int status = RunWithMemoryLimit({"--merge", source.string(), (dir / "out.bas").string()},
                                  rlim_t{256} << 20, dir / "errors.txt");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile(dir / "errors.txt"), "cfconv-cli: " + source.string() + ": error: out of memory\n");
  EXPECT_EQ(ReadFile(dir / "out.bas"), "old");
#endif
}

TEST(CliSync, SyncedRunDeliversTheSameListing) {
  TemporaryFolder folder;
  const fs::path dir = folder.path;
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x03E00008, 0}).Function("main", 0x9D000000);
  WriteFile(dir / "drv.elf", elf.Build());
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  for (const char* name : {"plain", "synced"}) {
    std::vector<std::string> args = {"--merge", "--name", "drv", (dir / "drv.elf").string(), (dir / name).string()};
    if (std::string(name) == "synced") args.insert(args.begin(), "--sync");
    pid_t pid = Start(args);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
  }
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(ReadFile(dir / "synced.bas"), ReadFile(dir / "plain.bas"));
  EXPECT_NE(ReadFile(dir / "plain.bas").find("End CFunction"), std::string::npos);
}

}  // namespace

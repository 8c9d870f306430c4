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

// Runs the program with its address space limited, its standard error into a file and its
// standard input from one (standard output goes nowhere).
[[maybe_unused]] int RunWithMemoryLimit(const std::vector<std::string>& args, rlim_t bytes, const fs::path& errors,
                                        const fs::path& input = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    dup2(open(input.c_str(), O_RDONLY), 0);
    dup2(open("/dev/null", O_WRONLY), 1);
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

// 100 000 function symbols that share one name of 4 000 bytes, over 64 addresses: a small file
// whose function table, listing and check need far more memory than the file's size. Its text
// is large enough for the check to be prepared on threads of its own.
[[maybe_unused]] ElfBuilder ManySharedNames() {
  ElfBuilder elf;
  elf.Text(0x9D000000, std::vector<std::uint32_t>(32768, 0x03E00008)).Function(std::string(4000, 'n'), 0x9D000000);
  for (std::uint32_t i = 1; i < 100000; ++i) elf.symbols.push_back({"", 0x9D000000 + 4 * (i % 64), kGlobalFunc, 1});
  elf.Function("main", 0x9D000000);
  return elf;
}

// Out of memory anywhere in a run, on the run's thread or on one of the check's, ends as the
// run's one line with exit status 1, and nothing is delivered.
TEST(CliMemory, OutOfMemoryIsOneLineAndExitOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TemporaryFolder folder;
  const fs::path dir = folder.path;
  const fs::path source = dir / "many.elf";
  WriteFile(source, ManySharedNames().Build());
  for (const char* mode : {"--merge", "--join"}) {
    for (rlim_t limit : {rlim_t{40} << 20, rlim_t{55} << 20, rlim_t{70} << 20}) {
      SCOPED_TRACE(std::string(mode) + " with " + std::to_string(limit >> 20) + " MiB");
      WriteFile(dir / "out.bas", "old");
      int status = RunWithMemoryLimit({mode, source.string(), (dir / "out.bas").string()}, limit, dir / "errors.txt");
      EXPECT_EQ(status, 1);
      EXPECT_EQ(ReadFile(dir / "errors.txt"), "cfconv-cli: " + source.string() + ": error: out of memory\n");
      EXPECT_TRUE(ReadFile(dir / "out.bas") == "old");
    }
  }
#endif
}

// What a run holds follows what the image's headers name, not the file: a small image padded
// to 1 GiB converts within 100 MiB, and standard input that is no image is refused at once.
TEST(CliMemory, MemoryFollowsTheImageNotTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TemporaryFolder folder;
  const fs::path dir = folder.path;
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x03E00008, 0}).Function("main", 0x9D000000);
  const fs::path source = dir / "padded.elf";
  WriteFile(source, elf.Build());
  fs::resize_file(source, std::uintmax_t{1} << 30);  // a sound image, padded with 1 GiB of (sparse) zeros
  constexpr rlim_t kLimit = rlim_t{100} << 20;
  EXPECT_EQ(RunWithMemoryLimit({"--merge", source.string(), (dir / "out.bas").string()}, kLimit, dir / "errors.txt"), 0);
  EXPECT_EQ(ReadFile(dir / "errors.txt"), "");
  EXPECT_NE(ReadFile(dir / "out.bas").find("End CFunction"), std::string::npos);

  // From an endless stream of zeros: refused from its first bytes, not after 2 GiB of them.
  EXPECT_EQ(RunWithMemoryLimit({"--merge", "-"}, kLimit, dir / "errors.txt", "/dev/zero"), 1);
  EXPECT_EQ(ReadFile(dir / "errors.txt"), "cfconv-cli: -: error: not an ELF image\n");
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

// The replace of a file: the new content keeps the old one's mode and owner, reaches the file
// only at the commit, and no interruption leaves a temporary file behind.
#include "file_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_access.h"
#include "test_files.h"

namespace cfconv::io {
namespace {

using namespace cfconv::testing;
namespace fs = std::filesystem;

// Replaces the file's content by the bytes in one go; "" or what went wrong.
std::string Replace(const FileAccess& files, const fs::path& path, std::string_view bytes) {
  auto destination = files.openDestination(path);
  if (!destination) return destination.error().message;
  IoResult<> done = files.beginWrite(*destination);
  if (done) done = files.writeChunk(*destination, bytes);
  if (done) done = files.commitWrite(*destination);
  files.closeDestination(*destination);
  return done ? "" : done.error().message;
}

TEST(FileReplace, ReplacedFileKeepsItsMode) {
  TemporaryFolder folder;
  const fs::path target = folder.path / "out.bas";
  WriteFile(target, "old");
  chmod(target.c_str(), 0640);
  ASSERT_EQ(Replace(SystemFileAccess(), target, "new"), "");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(FileReplace, ReplacedFileKeepsItsOwnerAndGroupWhenRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TemporaryFolder folder;
  const fs::path target = folder.path / "out.bas";
  WriteFile(target, "old");
  ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(target.c_str(), 04750), 0);  // set-user-ID survives the change of owner
  for (bool unnamed : {true, false}) {
    FileAccess files = SystemFileAccess({.unnamedTemporary = unnamed});
    ASSERT_EQ(Replace(files, target, "new"), "");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 04750u);
  }
}

// The listing may be written as it is made: chunk by chunk, with the old content in place (and
// no temporary file in sight, when it has no name) until the commit.
TEST(FileReplace, ChunksReachTheFileOnlyAtTheCommit) {
  TemporaryFolder folder;
  const fs::path target = folder.path / (std::string(250, 'n') + ".bas");
  for (bool exchange : {true, false}) {
  for (bool unnamed : {true, false}) {
    for (bool commit : {true, false}) {
      SCOPED_TRACE(std::string(exchange ? "swapped, " : "renamed, ") + (unnamed ? "unnamed" : "named") +
                   (commit ? ", committed" : ", dropped"));
      WriteFile(target, "old");
      FileAccess files = SystemFileAccess({.sync = true, .unnamedTemporary = unnamed, .exchange = exchange});
      {
        auto d = files.openDestination(target);
        ASSERT_TRUE(d);
        ASSERT_TRUE(files.beginWrite(*d));
        ASSERT_TRUE(files.writeChunk(*d, "one "));
        ASSERT_TRUE(files.writeChunk(*d, "two"));
        EXPECT_EQ(ReadFile(target), "old");
        std::vector<std::string> leftovers = Leftovers(folder.path);
        if (unnamed) {
          EXPECT_EQ(leftovers.size(), 0u);
        } else {
          ASSERT_EQ(leftovers.size(), 1u);
          EXPECT_EQ(fs::path(leftovers[0]).filename().string().size(), 18u);
        }
        if (commit) {
          EXPECT_TRUE(files.commitWrite(*d));
        }
      }  // dropped here when not committed
      EXPECT_EQ(ReadFile(target), commit ? "one two" : "old");
      EXPECT_EQ(Leftovers(folder.path), std::vector<std::string>{});
    }
  }
  }
}

// Swapping names needs a file at the target's name when the replace ends: with none there (it
// was removed meanwhile) the new file is renamed in; a folder that took the name stays, and the
// replace fails as a rename over it would.
TEST(FileReplace, SwapFallsBackToARenameAndNeverTakesAFolder) {
  for (bool folderThere : {false, true}) {
    SCOPED_TRACE(folderThere ? "a folder took the name" : "the file was removed");
    TemporaryFolder folder;
    const fs::path target = folder.path / "out.bas";
    WriteFile(target, "old");
    FileAccess files = SystemFileAccess({.exchange = true});
    auto d = files.openDestination(target);
    ASSERT_TRUE(d);
    ASSERT_TRUE(files.beginWrite(*d));
    ASSERT_TRUE(files.writeChunk(*d, "new"));
    fs::remove(target);
    if (folderThere) {
      fs::create_directory(target);
      WriteFile(target / "kept", "kept");
    }
    IoResult<> committed = files.commitWrite(*d);
    files.closeDestination(*d);
    if (folderThere) {
      ASSERT_FALSE(committed);
      EXPECT_EQ(committed.error().message, std::strerror(EISDIR));
      EXPECT_EQ(ReadFile(target / "kept"), "kept");
    } else {
      ASSERT_TRUE(committed);
      EXPECT_EQ(ReadFile(target), "new");
    }
    EXPECT_EQ(Leftovers(folder.path), std::vector<std::string>{});
  }
}

// --sync: the new content is synced before it takes the file's place, and the folder after the
// rename; without it nothing is synced.
TEST(FileReplace, SyncMakesTheNewContentDurableBeforeTheRename) {
  TemporaryFolder folder;
  const fs::path target = folder.path / "out.bas";
  for (bool unnamed : {true, false}) {
    for (bool sync : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (sync ? ", synced" : ", not synced"));
      WriteFile(target, "old");
      std::vector<std::string> synced;  // what each sync saw: a file or a folder, and the target's content
      auto watch = [&](int descriptor) -> IoResult<> {
        struct stat info {};
        EXPECT_EQ(fstat(descriptor, &info), 0);
        synced.push_back((S_ISDIR(info.st_mode) ? "folder, target " : "file, target ") + ReadFile(target));
        return SyncFile(descriptor);
      };
      ASSERT_EQ(Replace(SystemFileAccess({.sync = sync, .syncFile = watch, .unnamedTemporary = unnamed}), target, "new"),
                "");
      EXPECT_EQ(ReadFile(target), "new");
      const std::vector<std::string> expected = {"file, target old", "folder, target new"};
      EXPECT_EQ(synced, sync ? expected : std::vector<std::string>{});
    }
  }
}

// A sync that fails (an I/O error, a full disk on a network file system) leaves the old content.
TEST(FileReplace, FailedSyncLeavesTheOldContent) {
  TemporaryFolder folder;
  const fs::path target = folder.path / "out.bas";
  WriteFile(target, "old");
  auto failing = [](int) -> IoResult<> { return Unexpected(SystemError(EIO)); };
  EXPECT_EQ(Replace(SystemFileAccess({.sync = true, .syncFile = failing}), target, "new"), std::strerror(EIO));
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Leftovers(folder.path), std::vector<std::string>{});
}

// A child process that does work, which calls hold() once it has what it holds (a file it
// writes, a lock): the child tells the parent so and waits for a signal with the work's state
// alive. Returns once the child holds; -1 when the work ended without holding.
template <typename Work>
pid_t ChildThatHolds(Work work) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    work([&] {
      (void)!write(ready[1], "r", 1);
      for (;;) pause();
    });
    _exit(3);
  }
  close(ready[1]);
  char byte = 0;
  const bool done = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (done) return child;
  if (child > 0) waitpid(child, nullptr, 0);
  return -1;
}

// A write interrupted by a signal: the destination keeps its old content and no temporary file
// stays behind. A named temporary file is removed by the handler; an unnamed one goes with the
// process, even on SIGKILL, which no handler sees.
TEST(FileReplace, SignalDuringAWriteLeavesNoTemporaryFile) {
  const std::pair<int, bool> cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
                                        {SIGINT, true},  {SIGTERM, true},  {SIGKILL, true}};
  for (auto [signal, unnamed] : cases) {
    SCOPED_TRACE(std::string(strsignal(signal)) + (unnamed ? ", unnamed" : ", named"));
    TemporaryFolder folder;
    const fs::path target = folder.path / "out.bas";
    WriteFile(target, "old");
    const pid_t child = ChildThatHolds([&, unnamed = unnamed](auto hold) {
      FileAccess files = SystemFileAccess({.unnamedTemporary = unnamed});
      auto d = files.openDestination(target);
      if (d && files.beginWrite(*d) && files.writeChunk(*d, std::string(1 << 20, 'x'))) hold();
    });
    ASSERT_GT(child, 0);
    if (!unnamed) {
      EXPECT_EQ(Leftovers(folder.path).size(), 1u);
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Leftovers(folder.path), std::vector<std::string>{});
  }
}

// A kill that no handler sees, while the temporary file has its name, leaves it; the next
// replace into the folder removes it, and every file a run under way holds (locked) stays, as
// does every other name.
TEST(FileReplace, TheNextReplaceRemovesWhatAKilledRunLeft) {
  TemporaryFolder folder;
  const fs::path target = folder.path / "out.bas";
  WriteFile(target, "old");
  const pid_t child = ChildThatHolds([&](auto hold) {
    FileAccess files = SystemFileAccess({.unnamedTemporary = false});
    auto d = files.openDestination(target);
    if (d && files.beginWrite(*d) && files.writeChunk(*d, "new")) hold();
  });
  ASSERT_GT(child, 0);
  // A run under way: its file is held.
  const std::vector<std::string> live = Leftovers(folder.path);
  ASSERT_EQ(live.size(), 1u);
  WriteFile(folder.path / "other.bas", "x");
  EXPECT_EQ(Replace(SystemFileAccess(), folder.path / "other.bas", "y"), "");
  EXPECT_EQ(Leftovers(folder.path), live);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(Leftovers(folder.path), live);  // what the killed run left

  // Another process's file, held locked, and names of other forms stay.
  WriteFile(folder.path / ".cfconv-HeldByARun", "held");
  const int holder = open((folder.path / ".cfconv-HeldByARun").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  const pid_t locker = ChildThatHolds([&](auto hold) {
    if (flock(holder, LOCK_EX) == 0) hold();
  });
  close(holder);
  ASSERT_GT(locker, 0);
  WriteFile(folder.path / ".cfconv-short", "mine");
  WriteFile(folder.path / ".cfconv-notes.txt", "mine");
  for (bool unnamed : {true, false}) {
    EXPECT_EQ(Replace(SystemFileAccess({.unnamedTemporary = unnamed}), target, "new"), "");
  }
  EXPECT_EQ(ReadFile(target), "new");
  std::vector<std::string> left = Leftovers(folder.path);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{(folder.path / ".cfconv-HeldByARun").string(),
                                            (folder.path / ".cfconv-notes.txt").string(),
                                            (folder.path / ".cfconv-short").string()}));
  kill(locker, SIGKILL);
  waitpid(locker, nullptr, 0);
}

// A signal that the program ignores stays ignored while a temporary file is named, and the
// program's own handlers come back once the write is over.
TEST(FileReplace, SignalDispositionsComeBackAfterTheWrite) {
  TemporaryFolder folder;
  auto oldInt = std::signal(SIGINT, SIG_IGN);
  FileAccess files = SystemFileAccess({.unnamedTemporary = false});
  auto d = files.openDestination(folder.path / "out.bas");
  ASSERT_TRUE(d);
  ASSERT_TRUE(files.beginWrite(*d));
  struct sigaction during {};
  sigaction(SIGINT, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
  sigaction(SIGTERM, nullptr, &during);
  EXPECT_NE(during.sa_handler, SIG_DFL);
  ASSERT_TRUE(files.commitWrite(*d));
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  std::signal(SIGINT, oldInt);
}

}  // namespace
}  // namespace cfconv::io

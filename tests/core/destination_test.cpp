// A run's destination: hostile and unlucky destinations are written whole or left as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "conversion.h"
#include "elf_builder.h"
#include "outcome_lines.h"
#include "test_files.h"
#include "test_log.h"

namespace cfconv {
namespace {

using namespace cfconv::testing;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Runs work in a child process, as the user nobody when the test runs as root (root writes
// through any permission bits), and returns what work returned; nullopt when the child could not
// become nobody.
std::optional<std::string> RunAsUnprivileged(const std::function<std::string()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(77);
    std::string result = work();
    (void)!write(channel[1], result.data(), result.size());
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

class HostileDestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    ElfBuilder elf;
    elf.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0, 0x03E00008}).Function("touch", 0x9D000000).Function("main", 0x9D00000C);
    WriteFile(dir_ / "touch.elf", elf.Build());
    state_.sourcePath = dir_ / "touch.elf";
    state_.baseName = "touch";
    io_.log = log_.view();
    io_.now = [] { return LocalDateTime{2026, 12, 22, 9, 30, 0}; };
  }

  // A source whose listing is larger than a pipe's buffer, and a FIFO made at fifo as the
  // destination.
  void BigSourceIntoFifo(const fs::path& fifo) {
    ElfBuilder elf;
    elf.Text(0x9D000000, std::vector<std::uint32_t>(64 * 1024, 0x27BDFFE8)).Function("main", 0x9D000000);
    WriteFile(dir_ / "big.elf", elf.Build());
    state_.sourcePath = dir_ / "big.elf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    state_.destinationPath = fifo;
  }

  TemporaryFolder folder_;
  fs::path dir_;
  ConverterState state_;
  FunctionTable table_;
  RecordingLog log_;
  ConversionIo io_;
};

// What a destination row prepares: the path given as the destination, and the file that must end
// up holding the listing (or keep its old content when the run cannot write it).
struct Prepared {
  fs::path destination;
  fs::path written;
  std::string before;  // the written file's content before the run; "" when it does not exist
};

TEST_F(HostileDestinationTest, EachIsWrittenWholeOrLeftAsItWas) {
  const std::string noSpace = std::strerror(ENOSPC);
  struct Case {
    const char* what;
    std::function<Prepared(const fs::path& dir)> prepare;
    bool delivered;
    std::string line;  // the end of the run's one report line; "" for none
    bool unprivileged = false;
    bool fullDisk = false;
  } cases[] = {
      {"a name of 255 bytes",
       [](const fs::path& dir) {
         fs::path p = dir / (std::string(251, 'n') + ".bas");
         WriteFile(p, "old");
         return Prepared{p, p, "old"};
       },
       true, ""},
      {"a path of 4095 bytes",
       [](const fs::path& dir) {
         // Folders of up to 200 bytes, until a name of at most 255 bytes brings the path to 4095.
         fs::path folder = dir;
         while (4095 - folder.string().size() - 1 > 255) {
           const std::size_t remaining = 4095 - folder.string().size() - 1;
           folder /= std::string(std::min<std::size_t>(200, remaining - 101), 'd');
         }
         fs::create_directories(folder);
         std::string name(4095 - folder.string().size() - 1 - 4, 'n');
         fs::path p = folder / (name + ".bas");
         EXPECT_EQ(p.string().size(), 4095u);
         return Prepared{p, p, ""};
       },
       true, ""},
      {"a dangling link",
       [](const fs::path& dir) {
         fs::create_symlink("later.bas", dir / "out.bas");
         return Prepared{dir / "out.bas", dir / "later.bas", ""};
       },
       true, ""},
      {"a link to a file",
       [](const fs::path& dir) {
         WriteFile(dir / "real.bas", "old");
         fs::create_symlink("real.bas", dir / "out.bas");
         return Prepared{dir / "out.bas", dir / "real.bas", "old"};
       },
       true, ""},
      {"relative links through a folder, the last dangling",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub/mid.bas", dir / "out.bas");
         fs::create_symlink("../final.bas", dir / "sub" / "mid.bas");
         return Prepared{dir / "out.bas", dir / "final.bas", ""};
       },
       true, ""},
      {"a link to itself",
       [](const fs::path& dir) {
         fs::create_symlink("out.bas", dir / "out.bas");
         return Prepared{dir / "out.bas", dir / "none", ""};
       },
       false, std::strerror(ELOOP)},
      {"a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "out.bas");
         return Prepared{dir / "out.bas", dir / "none", ""};
       },
       false, "it is a folder"},
      {"a missing folder",
       [](const fs::path& dir) { return Prepared{dir / "no" / "out.bas", dir / "no" / "out.bas", ""}; },
       false, std::strerror(ENOENT)},
      {"a read-only folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "ro");
         fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         return Prepared{dir / "ro" / "out.bas", dir / "ro" / "out.bas", ""};
       },
       false, std::strerror(EACCES), true},
      {"a read-only file",
       [](const fs::path& dir) {
         WriteFile(dir / "out.bas", "old");
         fs::permissions(dir / "out.bas", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(dir, fs::perms::all);  // the folder may be written, the file not
         return Prepared{dir / "out.bas", dir / "out.bas", "old"};
       },
       false, std::strerror(EACCES), true},
      {"a full file system",
       [](const fs::path& dir) {
         WriteFile(dir / "out.bas", "old");
         return Prepared{dir / "out.bas", dir / "out.bas", "old"};
       },
       false, noSpace, false, true},
  };

  for (bool unnamed : {true, false}) {
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed temporary" : ", named temporary"));
      TemporaryFolder caseFolder;
      fs::permissions(caseFolder.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
      Prepared p = c.prepare(caseFolder.path);
      const bool wasLink = fs::is_symlink(fs::symlink_status(p.destination));
      ConverterState state = state_;
      state.destinationPath = p.destination;
      ConversionIo io = io_;
      io.files = io::SystemFileAccess({.unnamedTemporary = unnamed});
      if (c.fullDisk) {
        // Half of the bytes fit, then the disk is full.
        auto systemWrite = io.files.writeChunk;
        io.files.writeChunk = [systemWrite, noSpace](io::OpenDestination& d, std::string_view bytes) -> io::IoResult<> {
          (void)systemWrite(d, bytes.substr(0, bytes.size() / 2));
          return Unexpected(io::IoError{noSpace});
        };
      }
      auto run = [&] {
        RunOutcome outcome = RunConversion(ConversionMode::Merge, state, table_, io);
        std::string result = outcome.delivered ? "delivered\n" : "not delivered\n";
        for (const auto& line : PaneLines(outcome)) result += line + "\n";
        return result + outcome.listing;
      };
      std::optional<std::string> result;
      if (c.unprivileged) {
        result = RunAsUnprivileged(run);
        if (!result) {
          ADD_FAILURE() << "could not run as an unprivileged user";
          continue;
        }
      } else {
        result = run();
      }

      const std::string expectedReport =
          c.line.empty() ? "" : "'  cannot write the destination " + p.destination.string() + ": " + c.line + "\n";
      const std::string head = (c.delivered ? "delivered\n" : "not delivered\n") + expectedReport;
      ASSERT_EQ(result->substr(0, head.size()), head);
      const std::string listing = result->substr(head.size());
      ASSERT_NE(listing.find("End CFunction\r\n"), std::string::npos);

      if (c.delivered)
        EXPECT_EQ(ReadFile(p.written), listing);
      else if (p.before.empty())
        EXPECT_FALSE(fs::exists(fs::symlink_status(p.written)));
      else
        EXPECT_EQ(ReadFile(p.written), p.before);
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(p.destination)), wasLink) << "a link stays a link";
      EXPECT_EQ(Leftovers(caseFolder.path), std::vector<std::string>{});
      fs::permissions(caseFolder.path, fs::perms::all);
      for (auto& entry : fs::recursive_directory_iterator(caseFolder.path))
        if (!fs::is_symlink(entry.symlink_status())) fs::permissions(entry.path(), fs::perms::owner_all, std::filesystem::perm_options::add);
    }
  }
}

// A device reached through a link is written in place: the link stays, and so does the device
// node (as root, a rename over it would put a regular file in the place of /dev/null).
TEST_F(HostileDestinationTest, DeviceThroughALinkIsWrittenInPlace) {
  struct stat before {};
  ASSERT_EQ(stat("/dev/null", &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  fs::create_symlink("/dev/null", dir_ / "out.bas");
  state_.destinationPath = dir_ / "out.bas";
  io_.files = io::SystemFileAccess({.sync = true});
  RunOutcome outcome = RunConversion(ConversionMode::Merge, state_, table_, io_);
  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(PaneLines(outcome), std::vector<std::string>{});
  struct stat after {};
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out.bas")));
  EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

// A FIFO whose reader opens it a second after the run starts gets the whole listing, though it is
// larger than the pipe's buffer: the run waits for the reader and for every write.
TEST_F(HostileDestinationTest, FifoWithALateReaderGetsTheWholeListing) {
  const fs::path fifo = dir_ / "out.bas";
  ASSERT_NO_FATAL_FAILURE(BigSourceIntoFifo(fifo));

  std::atomic<bool> done{false};
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0) close(fd);
    done = true;
  });
  RunOutcome outcome = RunConversion(ConversionMode::Merge, state_, table_, io_);
  // A run that never opened the FIFO leaves the reader waiting in its open: a writer of our own
  // lets it go.
  while (!done) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(PaneLines(outcome), std::vector<std::string>{});
  EXPECT_GT(outcome.listing.size(), std::size_t{1} << 16);
  EXPECT_EQ(received.size(), outcome.listing.size());
  EXPECT_TRUE(received == outcome.listing);
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
}

// A FIFO whose reader goes away early: the run reports the broken pipe in one line instead of
// ending with SIGPIPE (which would end this test program too).
TEST_F(HostileDestinationTest, FifoWhoseReaderLeavesEarlyIsAWriteError) {
  const fs::path fifo = dir_ / "out.bas";
  ASSERT_NO_FATAL_FAILURE(BigSourceIntoFifo(fifo));
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[100];
    EXPECT_GT(read(fd, buffer, sizeof buffer), 0);
    close(fd);
  });
  RunOutcome outcome = RunConversion(ConversionMode::Merge, state_, table_, io_);
  reader.join();
  EXPECT_FALSE(outcome.delivered);
  EXPECT_EQ(PaneLines(outcome),
            std::vector<std::string>{"'  cannot write the destination " + fifo.string() + ": " + std::strerror(EPIPE)});
}

// Links in a shared folder (sticky and world-writable, as /tmp) are followed as the kernel
// follows them: only when the link belongs to the caller or to the folder's owner. Otherwise a
// link that another user planted, aimed at root's private file, is refused with one line and
// nothing is written.
TEST_F(HostileDestinationTest, LinkPlantedInASharedFolderByAnotherUserIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make a link that belongs to another user";
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool followed;
  } cases[] = {
      {"another user's link in a shared folder", 01777, 0, kNobody, false},
      {"the caller's own link in a shared folder", 01777, 0, 0, true},
      {"the folder owner's link in a shared folder", 01777, kNobody, kNobody, true},
      {"another user's link in a folder without the sticky bit", 0777, 0, kNobody, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder caseFolder;
    const fs::path shared = caseFolder.path / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    const fs::path secret = caseFolder.path / "secret";
    WriteFile(secret, "root's own");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const fs::path link = shared / "evil.bas";
    fs::create_symlink(secret, link);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

    ConverterState state = state_;
    state.destinationPath = link;
    RunOutcome outcome = RunConversion(ConversionMode::Merge, state, table_, io_);
    EXPECT_EQ(outcome.delivered, c.followed);
    if (c.followed) {
      EXPECT_EQ(ReadFile(secret), outcome.listing);
    } else {
      EXPECT_EQ(PaneLines(outcome),
                std::vector<std::string>{"'  cannot write the destination " + link.string() +
                                         ": it is a symbolic link that another user made in a shared folder (sticky "
                                         "and world-writable): it is not followed"});
      EXPECT_EQ(ReadFile(secret), "root's own");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Leftovers(caseFolder.path), std::vector<std::string>{});
  }
}

TEST(Destination, OutOfMemoryEndsTheRunWithOneLineAndDeliversNothing) {
  TemporaryFolder folder;
  WriteFile(folder.path / "out.bas", "old");
  ConverterState state;
  state.sourcePath = folder.path / "touch.elf";
  state.destinationPath = folder.path / "out.bas";
  state.baseName = "out";
  RecordingLog log;
  ConversionIo io;
  io.log = log.view();
  bool clipboard = false;
  io.setClipboard = [&](const std::string&) { return clipboard = true; };
  io.files.openSource = [](const std::string&) -> io::IoResult<io::OpenSource> { throw std::bad_alloc(); };
  FunctionTable table;
  RunOutcome outcome = RunConversion(ConversionMode::Merge, state, table, io);
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(PaneLines(outcome), std::vector<std::string>{"'  cannot convert " + state.sourcePath + ": out of memory"});
  EXPECT_EQ(log.lines.back(), PaneLines(outcome)[0]);
  EXPECT_FALSE(clipboard);
  EXPECT_EQ(ReadFile(folder.path / "out.bas"), "old");
  // The destination was opened and is closed again.
  int fd = open((folder.path / "out.bas").c_str(), O_RDONLY);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

}  // namespace
}  // namespace cfconv

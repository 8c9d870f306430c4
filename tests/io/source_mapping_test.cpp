#include "source_mapping.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

namespace cfconv::io {
namespace {

using namespace cfconv::testing;
namespace fs = std::filesystem;

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Pages of the letters a, b, c, ... in a new file.
void WritePages(const fs::path& path, std::size_t pages) {
  std::string bytes;
  for (std::size_t i = 0; i < pages; ++i) bytes.append(kPage, static_cast<char>('a' + i));
  WriteFile(path, bytes);
}

// Two sources, each cut to 100 bytes by another program after it was mapped, read past their new
// ends on two threads at once: the lost pages read as zeros, the bytes still there as they were.
TEST(SourceMapping, PagesPastAShortenedFilesEndReadAsZerosAndMarkItChanged) {
  TemporaryFolder folder;
  std::vector<fs::path> paths = {folder.path / "one.elf", folder.path / "two.elf"};
  std::vector<SourceMapping> mappings;
  for (const auto& path : paths) {
    WritePages(path, 4);
    int fd = open(path.c_str(), O_RDONLY);
    mappings.push_back(SourceMapping::Map(fd, 4 * kPage));
    close(fd);  // the mapping keeps the file
    ASSERT_TRUE(mappings.back().isMapped());
    EXPECT_EQ(mappings.back().data()[3 * kPage], 'd');
    EXPECT_FALSE(mappings.back().changed());
  }
  for (const auto& path : paths) ASSERT_EQ(truncate(path.c_str(), 100), 0);

  std::vector<int> sums(2);
  std::vector<std::thread> readers;
  for (int m = 0; m < 2; ++m)
    readers.emplace_back([&, m] {
      const volatile std::uint8_t* bytes = mappings[m].data();
      for (std::size_t i = 4 * kPage; i-- > 0;) sums[m] += bytes[i];  // from the end: the fault comes first
    });
  for (auto& reader : readers) reader.join();
  for (int m = 0; m < 2; ++m) {
    EXPECT_TRUE(mappings[m].changed());
    EXPECT_EQ(sums[m], 100 * 'a');  // the first 100 bytes; the rest of the page and the lost pages are 0
  }
}

TEST(SourceMapping, EmptyFileIsNotMapped) {
  TemporaryFolder folder;
  WriteFile(folder.path / "empty", std::string());
  int fd = open((folder.path / "empty").c_str(), O_RDONLY);
  EXPECT_FALSE(SourceMapping::Map(fd, 0).isMapped());
  close(fd);
}

void ExitThree(int) { _exit(3); }

// A SIGBUS outside the source mappings: a fault on a mapping of the process's own, or one sent.
void ForeignBusError(bool fault, void (*before)(int)) {
  std::signal(SIGBUS, before);
  if (!InstallSourceMappingGuard()) _exit(10);
  TemporaryFolder folder;
  WritePages(folder.path / "source.elf", 2);
  WritePages(folder.path / "own", 2);
  int source = open((folder.path / "source.elf").c_str(), O_RDONLY);
  int own = open((folder.path / "own").c_str(), O_RDWR);
  // The process ends without destructors: its folder goes now, while the open files stay usable.
  fs::remove_all(folder.path);
  SourceMapping live = SourceMapping::Map(source, 2 * kPage);  // one of ours is there too
  if (!live.isMapped()) _exit(11);
  if (!fault) raise(SIGBUS);
  auto* bytes = static_cast<const volatile char*>(mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, own, 0));
  if (ftruncate(own, 10) != 0) _exit(12);
  (void)bytes[kPage];
  _exit(0);
}

// The guard hands what is not its own to what handled SIGBUS before it: the default still ends
// the process with the signal, a handler installed earlier (a sanitizer's) still runs.
TEST(SourceMappingDeathTest, OtherBusErrorsGoWhereTheyWentBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where the guard is not yet installed
  for (bool fault : {true, false}) {
    SCOPED_TRACE(fault ? "fault" : "sent");
    EXPECT_EXIT(ForeignBusError(fault, SIG_DFL), ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(ForeignBusError(fault, ExitThree), ::testing::ExitedWithCode(3), "");
  }
}

}  // namespace
}  // namespace cfconv::io

#include "file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

namespace cfconv::io {

namespace {

// The signals a user or a session manager sends to end a program that is writing.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The named temporary files of this process, for the signal handler. A slot is in use while its
// folder is not negative; its name is written before the folder is stored.
constexpr std::size_t kNameCapacity = 32;
struct TemporarySlot {
  std::atomic<int> folder{-1};
  char name[kNameCapacity] = {};
};
constexpr int kSlotCount = 16;
TemporarySlot slots[kSlotCount];

// The handler is installed while a slot is in use, over the dispositions found then.
std::mutex handlerMutex;
int slotsInUse = 0;
struct sigaction previousActions[kSignalCount];
bool handled[kSignalCount];

// Async-signal-safe: removes every registered temporary file, then lets the signal do what it
// did before (by default, end the process).
extern "C" void RemoveTemporariesOnSignal(int signal) {
  const int savedErrno = errno;
  for (auto& slot : slots) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) unlinkat(folder, slot.name, 0);
  }
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
  raise(signal);  // held until this handler returns, then taken with the earlier disposition
  errno = savedErrno;
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesOnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &previousActions[i]);
    // A signal ignored on purpose (nohup, a background job) stays ignored.
    handled[i] = previousActions[i].sa_handler != SIG_IGN;
    if (handled[i]) sigaction(kSignals[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!handled[i]) continue;
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    // Someone may have set a handler of their own meanwhile; that one stays.
    if (current.sa_handler == RemoveTemporariesOnSignal) sigaction(kSignals[i], &previousActions[i], nullptr);
  }
}

int RegisterTemporary(int folder, const std::string& name) {
  if (name.size() >= kNameCapacity) return -1;
  std::lock_guard lock(handlerMutex);
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots[i].folder.load(std::memory_order_relaxed) != -1) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].folder.store(folder, std::memory_order_release);
    if (slotsInUse++ == 0) InstallHandler();
    return i;
  }
  return -1;
}

void ReleaseTemporary(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(handlerMutex);
  slots[slot].folder.store(-1, std::memory_order_release);
  if (--slotsInUse == 0) RestoreHandlers();
}

// Holds the signals of kSignals for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A temporary name of fixed length, whatever the target's name: ".cfconv-" and ten letters or
// digits.
constexpr std::string_view kTemporaryPrefix = ".cfconv-";
constexpr std::size_t kTemporaryLetters = 10;

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters || name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
    return false;
  for (char c : name.substr(kTemporaryPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A temporary file is held locked (flock, exclusive) by its writer from its making until it has
// taken the target's name, so that the next run can tell a file of a run under way from one that
// a killed run left.
bool HoldLocked(int descriptor) { return flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

// Removes the temporary files that killed runs left in the folder: a kill that no handler sees
// (SIGKILL, a crash, the power) between a temporary file's naming and its rename leaves one. A
// file of a temporary name that no process holds locked is such a file; one that is held belongs
// to a run under way and stays. Best effort: what cannot be looked at stays as it is.
void RemoveLeftTemporaries(int folder) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (!IsTemporaryName(entry->d_name) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) continue;
    FileHandle file(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {}, named {};
    if (!file.isOpen() || fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) || !HoldLocked(file.get())) continue;
    // Still the file that was locked: a run may have put a new one under the name meanwhile.
    if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      continue;
    unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

std::string RandomTemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[10];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<unsigned> counter{0};
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(getpid()) << 32) ^
                              (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (auto& r : random) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      r = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name(kTemporaryPrefix);
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

IoResult<> WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Unexpected(SystemError(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Writes to a pipe whose reader has gone fail with EPIPE instead of ending the process with
// SIGPIPE (the window would vanish): the signal, sent to the writing thread, is held while it
// writes and taken back when the write failed so.
IoResult<> WriteAllToPipe(int descriptor, std::string_view bytes) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  IoResult<> written = WriteAll(descriptor, bytes);
  if (!written && !sigismember(&previous, SIGPIPE)) {
    const timespec now {};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

std::string Directory(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FilePart(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder, open for reading so that it can be synced; a folder that may be written but not
// listed is held by path only.
int OpenFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// An unnamed file in the folder, or -1 with errno; ENOTSUP when the file system has none.
int OpenUnnamed(int folder) {
  int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // Kernels without O_TMPFILE see a plain O_DIRECTORY open and answer EISDIR.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
}

// Gives the unnamed file (open as file) its temporary name, through /proc (any user) or else
// AT_EMPTY_PATH (which needs CAP_DAC_READ_SEARCH).
IoResult<> LinkUnnamed(PendingReplace& replace, int file) {
  const int folder = replace.folder.get();
  return replace.temporary.Create(folder, [&](const char* name) {
    std::string procPath = "/proc/self/fd/" + std::to_string(file);
    if (linkat(AT_FDCWD, procPath.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    return errno;
  });
}

// The new content takes the old one's mode, and its owner and group as far as the process may
// set them (the group alone when the owner cannot be given away). The owner comes first: a
// change of owner clears the set-user-ID bits, which the mode then restores.
IoResult<> KeepOwnerAndMode(int file, const struct stat& old) {
  if (fchown(file, old.st_uid, old.st_gid) != 0) {
    if (fchown(file, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither may be set: the file stays the process's own, as any new file would.
    }
  }
  if (fchmod(file, old.st_mode & 07777) != 0) return Unexpected(SystemError(errno));
  return {};
}

// The kernel's rule for links planted in shared folders (fs.protected_symlinks), which following
// links by hand would bypass: a link in a sticky, world-writable folder (/tmp) is followed only
// when it belongs to the caller or to the folder's owner.
IoResult<> MayFollow(const std::string& link, const struct stat& linkInfo) {
  struct stat folder {};
  if (stat(Directory(link).c_str(), &folder) != 0) return Unexpected(SystemError(errno));
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!shared || linkInfo.st_uid == geteuid() || linkInfo.st_uid == folder.st_uid) return {};
  return Unexpected(IoError{
      "it is a symbolic link that another user made in a shared folder (sticky and world-writable): it is not "
      "followed"});
}

// Swaps the temporary file with the target and removes the old content, now under the
// temporary name: true when done, false when the names cannot be swapped (no target, a file
// system without the swap), so that the caller renames. A folder that took the target's name
// meanwhile is swapped back and refused, as a rename over it would be.
IoResult<bool> SwapIn(int folder, TemporaryName& temporary, const std::string& target) {
  const char* name = temporary.name().c_str();
  // Renamed instead, which says why when it cannot be done either.
  if (renameat2(folder, name, folder, target.c_str(), RENAME_EXCHANGE) != 0) return false;
  struct stat old {};
  if (fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
    if (renameat2(folder, name, folder, target.c_str(), RENAME_EXCHANGE) != 0) {
      temporary.Forget();  // the folder keeps the temporary name: never removed as a file
      return Unexpected(SystemError(EISDIR));
    }
    return Unexpected(SystemError(EISDIR));
  }
  temporary.Remove();
  return true;
}

}  // namespace

IoResult<> SyncFile(int descriptor) {
  if (fsync(descriptor) != 0) return Unexpected(SystemError(errno));
  return {};
}

TemporaryName::TemporaryName(TemporaryName&& other) noexcept
    : folder_(std::move(other.folder_)), slot_(std::exchange(other.slot_, -1)), name_(std::move(other.name_)) {
  other.name_.clear();
}

TemporaryName& TemporaryName::operator=(TemporaryName&& other) noexcept {
  if (this != &other) {
    Remove();
    folder_ = std::move(other.folder_);
    slot_ = std::exchange(other.slot_, -1);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

IoResult<> TemporaryName::CreateWith(int folder, int (*make)(void* context, const char* name), void* context) {
  Remove();
  FileHandle own(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!own.isOpen()) return Unexpected(SystemError(errno));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = RandomTemporaryName();
    SignalsHeld held;
    int error = make(context, name.c_str());
    if (error == EEXIST) continue;
    if (error != 0) return Unexpected(SystemError(error));
    folder_ = std::move(own);
    name_ = std::move(name);
    slot_ = RegisterTemporary(folder_.get(), name_);
    return {};
  }
  return Unexpected(SystemError(EEXIST));
}

void TemporaryName::Forget() {
  ReleaseTemporary(std::exchange(slot_, -1));
  name_.clear();
  folder_.Reset();
}

void TemporaryName::Remove() {
  if (name_.empty()) return;
  unlinkat(folder_.get(), name_.c_str(), 0);
  Forget();
}

IoResult<std::string> FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      // A name that does not exist is the file to make; a missing folder shows when it is made.
      if (errno != ENOENT) return Unexpected(SystemError(errno));
      return current;
    }
    if (!S_ISLNK(info.st_mode)) return current;
    if (auto allowed = MayFollow(current, info); !allowed) return Unexpected(allowed.error());
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    ssize_t length = readlink(current.c_str(), link.data(), link.size());
    if (length < 0) return Unexpected(SystemError(errno));
    // The link grew while it was read.
    if (static_cast<std::size_t>(length) == link.size()) return Unexpected(SystemError(ELOOP));
    link.resize(static_cast<std::size_t>(length));
    if (link.empty()) return Unexpected(SystemError(ENOENT));
    if (link[0] == '/' || current.find('/') == std::string::npos)
      current = link;
    else
      current = Directory(current) + "/" + link;
  }
  return Unexpected(SystemError(ELOOP));
}

IoResult<PendingReplace> BeginReplace(const std::string& target, int existing, const ReplaceOptions& options) {
  PendingReplace replace;
  if (options.sync) replace.sync = options.syncFile;
  replace.exchange = options.exchange;
  struct stat old {};
  if (existing >= 0) {
    if (fstat(existing, &old) != 0) return Unexpected(SystemError(errno));
    if (!S_ISREG(old.st_mode)) {
      // A device or a pipe is written as it stands, never renamed over, and blocking, so that
      // every write takes all its bytes however slowly the reader reads.
      replace.inPlace = true;
      replace.file.Reset(fcntl(existing, F_DUPFD_CLOEXEC, 0));
      if (!replace.file.isOpen()) return Unexpected(SystemError(errno));
      const int flags = fcntl(replace.file.get(), F_GETFL);
      if (flags < 0 || fcntl(replace.file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Unexpected(SystemError(errno));
      return replace;
    }
  }

  replace.targetName = FilePart(target);
  replace.folder.Reset(OpenFolder(Directory(target)));
  if (!replace.folder.isOpen()) return Unexpected(SystemError(errno));

  const int folder = replace.folder.get();
  RemoveLeftTemporaries(folder);
  int fd = -1;
  if (options.unnamedTemporary) {
    fd = OpenUnnamed(folder);
    if (fd < 0 && errno != ENOTSUP) return Unexpected(SystemError(errno));
    // Locked before it has a name, so no other run ever takes it for a killed one's.
    if (fd >= 0) (void)HoldLocked(fd);
  }
  if (fd < 0) {
    auto named = replace.temporary.Create(folder, [&](const char* name) {
      fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0) return errno;
      // Another run that looked for left files between the open and the lock may have removed
      // it: then another name.
      struct stat opened {}, now {};
      if (HoldLocked(fd) && fstat(fd, &opened) == 0 && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          opened.st_dev == now.st_dev && opened.st_ino == now.st_ino)
        return 0;
      close(fd);
      fd = -1;
      return EEXIST;
    });
    if (!named) return Unexpected(named.error());
  }
  replace.file.Reset(fd);

  if (existing >= 0) {
    if (auto kept = KeepOwnerAndMode(fd, old); !kept) return Unexpected(kept.error());
  }
  return replace;
}

IoResult<> WriteReplace(PendingReplace& replace, std::string_view bytes) {
  if (!replace.active()) return Unexpected(SystemError(EBADF));
  auto written = replace.inPlace ? WriteAllToPipe(replace.file.get(), bytes) : WriteAll(replace.file.get(), bytes);
  if (!written) replace = PendingReplace{};
  return written;
}

IoResult<> CommitReplace(PendingReplace& replace) {
  if (!replace.active()) return Unexpected(SystemError(EBADF));
  auto fail = [&](IoError error) {
    replace = PendingReplace{};
    return Unexpected(std::move(error));
  };
  if (replace.inPlace) {
    if (auto closed = replace.file.Close(); !closed) return fail(closed.error());
    replace = PendingReplace{};
    return {};
  }
  if (replace.sync) {
    if (auto synced = replace.sync(replace.file.get()); !synced) return fail(synced.error());
  }
  // The file is closed first, for the late write errors that only its close reports; a second
  // descriptor of it keeps it open and its lock held, so that the file is named only right before
  // the rename, with nothing between the two, and is never unlocked while it has its temporary
  // name.
  FileHandle held(fcntl(replace.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!held.isOpen()) return fail(SystemError(errno));
  if (auto closed = replace.file.Close(); !closed) return fail(closed.error());
  if (!replace.temporary.has()) {
    if (auto linked = LinkUnnamed(replace, held.get()); !linked) return fail(linked.error());
  }
  const int folder = replace.folder.get();
  auto swapped = replace.exchange ? SwapIn(folder, replace.temporary, replace.targetName) : IoResult<bool>(false);
  if (!swapped) return fail(swapped.error());
  if (!*swapped) {
    if (renameat(folder, replace.temporary.name().c_str(), folder, replace.targetName.c_str()) != 0)
      return fail(SystemError(errno));
    replace.temporary.Forget();
  }
  // The rename is the new content's entry in the folder; a file system that cannot sync a folder
  // has made it durable by other means.
  if (replace.sync) (void)replace.sync(folder);
  replace = PendingReplace{};
  return {};
}

}  // namespace cfconv::io

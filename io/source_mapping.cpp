#include "source_mapping.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace cfconv::io {

namespace {

// The live mappings, as the SIGBUS handler sees them. The handler may run on any thread at any
// moment, so it only reads lock-free atomics; an entry is filled before its mapping is handed
// out and emptied before it is unmapped.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<std::uintptr_t> begin{0};  // 0: no mapping here (yet, or any more)
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> changed{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kSlots = 64;  // far more sources than a process reads at once
Slot slots[kSlots];

// Written before the handler is installed, only read after.
struct sigaction previousAction;
std::uintptr_t pageSize = 4096;

int Register(std::uintptr_t begin, std::size_t length) {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    slots[i].changed.store(false);
    slots[i].end.store(begin + length);
    slots[i].begin.store(begin);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  slots[slot].begin.store(0);
  slots[slot].end.store(0);
  slots[slot].claimed.store(false);
}

// When the address lies in a source mapping, puts zero pages over it from the address's page to
// the mapping's end, so that the faulting read (and every later one) reads 0.
bool ZeroRestOfMapping(std::uintptr_t address) {
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load();
    if (begin == 0) continue;
    const std::uintptr_t end = slot.end.load();
    if (address < begin || address >= end) continue;
    const std::uintptr_t page = address & ~(pageSize - 1);
    // The system call itself: no library wrapper (nor a sanitizer's) runs inside the handler.
    // Every argument as a long: the call takes six of them.
    long result = syscall(SYS_mmap, static_cast<long>(page), static_cast<long>(end - page), long{PROT_READ},
                          long{MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED}, -1L, 0L);
    if (result == -1) return false;
    slot.changed.store(true);
    return true;
  }
  return false;
}

// Hands a SIGBUS that is not ours to what handled it before, so that it ends the process as it
// would have without the guard.
void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = previousAction;
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
    return;
  }
  const bool sent = info == nullptr || info->si_code <= 0;  // by kill() or raise(), not by a fault
  if (sent && before.sa_handler == SIG_IGN) return;
  // The default action: a fault repeats when the handler returns, a sent signal is sent again.
  // (A fault is never ignored: the system ends the process for it too.)
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (sent) raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const bool ours = info != nullptr && info->si_code == BUS_ADRERR &&
                    ZeroRestOfMapping(reinterpret_cast<std::uintptr_t>(info->si_addr));
  if (!ours) PassOn(signal, info, context);
  errno = savedErrno;
}

bool Install() {
  const long size = sysconf(_SC_PAGESIZE);
  if (size > 0) pageSize = static_cast<std::uintptr_t>(size);
  if (sigaction(SIGBUS, nullptr, &previousAction) != 0) return false;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // On the alternate stack where a thread has one, as a sanitizer's handler expects to be.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace

bool InstallSourceMappingGuard() {
  static const bool installed = Install();
  return installed;
}

SourceMapping::SourceMapping(SourceMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      lead_(std::exchange(other.lead_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

SourceMapping& SourceMapping::operator=(SourceMapping&& other) noexcept {
  if (this != &other) {
    Reset();
    address_ = std::exchange(other.address_, nullptr);
    length_ = std::exchange(other.length_, 0);
    lead_ = std::exchange(other.lead_, 0);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

SourceMapping SourceMapping::Map(int descriptor, std::size_t size, std::uint64_t offset) {
  SourceMapping mapping;
  if (size == 0 || !InstallSourceMappingGuard()) return mapping;
  // A mapping begins at a page: the bytes ahead of the range in its first page come along.
  const std::size_t lead = static_cast<std::size_t>(offset % pageSize);
  const std::size_t length = lead + size;
  void* address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor,
                       static_cast<off_t>(offset - lead));
  if (address == MAP_FAILED) return mapping;
  const int slot = Register(reinterpret_cast<std::uintptr_t>(address), length);
  if (slot < 0) {
    munmap(address, length);
    return mapping;
  }
  mapping.address_ = address;
  mapping.length_ = length;
  mapping.lead_ = lead;
  mapping.slot_ = slot;
  return mapping;
}

bool SourceMapping::changed() const { return slot_ >= 0 && slots[slot_].changed.load(); }

void SourceMapping::Reset() {
  if (address_ == nullptr) return;
  Unregister(slot_);
  munmap(address_, length_);
  address_ = nullptr;
  length_ = 0;
  lead_ = 0;
  slot_ = -1;
}

}  // namespace cfconv::io

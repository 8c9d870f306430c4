#include "engine/address_space.h"

#include <sys/resource.h>
#include <unistd.h>

#include <unicorn/unicorn.h>

#include <fstream>
#include <string>

namespace cfsim {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Unicorn's own memory besides the buffer (its CPU state, its page tables, the machine's RAM and
// flash views): about 4 MiB measured, with room for the run's own records.
constexpr std::uint64_t kEmulatorOverhead = 32 * kMiB;

// The address space the process takes now, from /proc/self/statm (in pages); 0 when unknown.
std::uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

std::string Mebibytes(std::uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; }

}  // namespace

std::uint64_t TranslationBufferBytes() {
#ifdef uc_ctl_set_tcg_buffer_size
  return 32 * kMiB;
#else
  return 1024 * kMiB;
#endif
}

SimResult<> CheckRoomForEmulator() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
  const std::uint64_t inUse = AddressSpaceInUse();
  const std::uint64_t need = TranslationBufferBytes() + kEmulatorOverhead;
  const std::uint64_t cap = limit.rlim_cur;
  if (inUse + need <= cap) return {};
  return Failure("cannot start the emulator: it needs about " + Mebibytes(inUse + need) + " of address space (" +
                 Mebibytes(TranslationBufferBytes()) + " of it for translated code), and the limit on the address "
                 "space (ulimit -v) is " + Mebibytes(cap));
}

}  // namespace cfsim

#include "engine/machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/sim_time.h"
#include "mips/decoder.h"

namespace cfsim {
namespace {

constexpr std::uint32_t kFlashPhysical = 0x1D000000;
constexpr std::uint32_t kBootPhysical = 0x1FC00000;
constexpr std::uint32_t kBootSize = 12 * 1024;
constexpr std::uint32_t kRamPhysical = 0x00000000;
constexpr std::uint32_t kStubBase = 0xBFC00100;  // one "jr ra; nop" per call-table slot
constexpr std::uint32_t kStubSize = 8;
constexpr std::uint32_t kSlotCount = kHostTableSize / 4;
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint32_t kNop = 0x00000000;
constexpr std::uint32_t kGuardWord = 0x03FF000D;  // break 0x3ff, in place of a word the emulator must not run
constexpr std::uint32_t kPageSize = 4096;

// mfc0 rt, $9, 0 and mtc0 rt, $9, 0: opcode COP0, rs MF/MT, rd 9, select 0.
constexpr std::uint32_t kCop0Mask = 0xFFE0FFFF;
constexpr std::uint32_t kMfc0Count = 0x40004800;
constexpr std::uint32_t kMtc0Count = 0x40804800;

const int kGpr[32] = {
    UC_MIPS_REG_ZERO, UC_MIPS_REG_AT, UC_MIPS_REG_V0, UC_MIPS_REG_V1, UC_MIPS_REG_A0, UC_MIPS_REG_A1,
    UC_MIPS_REG_A2,   UC_MIPS_REG_A3, UC_MIPS_REG_T0, UC_MIPS_REG_T1, UC_MIPS_REG_T2, UC_MIPS_REG_T3,
    UC_MIPS_REG_T4,   UC_MIPS_REG_T5, UC_MIPS_REG_T6, UC_MIPS_REG_T7, UC_MIPS_REG_S0, UC_MIPS_REG_S1,
    UC_MIPS_REG_S2,   UC_MIPS_REG_S3, UC_MIPS_REG_S4, UC_MIPS_REG_S5, UC_MIPS_REG_S6, UC_MIPS_REG_S7,
    UC_MIPS_REG_T8,   UC_MIPS_REG_T9, UC_MIPS_REG_K0, UC_MIPS_REG_K1, UC_MIPS_REG_GP, UC_MIPS_REG_SP,
    UC_MIPS_REG_FP,   UC_MIPS_REG_RA};

std::string Hex32(std::uint64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string SlotName(std::uint32_t offset) {
  switch (offset) {
    case kSlotCpuClock: return "HostCpuClock";
    case kSlotPinSetup: return "HostPinSetup";
    case kSlotPinDrive: return "HostPinDrive";
    case kSlotPinLevel: return "HostPinLevel";
    case kSlotOptions: return "HostOptions";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(offset));
  return buf;
}

void BlockHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
  static_cast<Machine*>(user)->OnBlock(address, size);
}
void CountHook(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnCountAccess(address);
}
void ExceptionHook(uc_engine*, std::uint32_t number, void* user) {
  static_cast<Machine*>(user)->OnException(number);
}
std::uint64_t TableReadHook(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  return static_cast<Machine*>(user)->OnTableRead(static_cast<std::uint32_t>(offset), size);
}
void TableWriteHook(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t, void* user) {
  static_cast<Machine*>(user)->OnTableWrite(static_cast<std::uint32_t>(offset));
}
bool BadMemoryHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  return static_cast<Machine*>(user)->OnBadMemory(static_cast<int>(type), address, size);
}

}  // namespace

Machine::Machine(const std::vector<ListingBlock>& blocks, const MachineConfig& config)
    : blocks_(blocks), config_(config), board_(config.device), hz_(config.cpuHz) {
  board_.SetRecordLimit(config.maxRecords);
}

Machine::~Machine() {
  if (uc_ != nullptr) uc_close(uc_);
}

std::unique_ptr<Machine> Machine::Create(const std::vector<ListingBlock>& blocks, const MachineConfig& config,
                                         std::string* error) {
  std::unique_ptr<Machine> m(new Machine(blocks, config));
  if (!m->Init(error)) return nullptr;
  return m;
}

std::unique_ptr<Machine> Machine::Create(const ListingBlock& block, const MachineConfig& config, std::string* error) {
  return Create(std::vector<ListingBlock>{block}, config, error);
}

bool Machine::PlaceBlocks(std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (blocks_.empty()) return fail("no block to load");
  const std::uint32_t load = config_.loadAddress;
  if (load % 4 != 0) return fail("load address " + Hex32(load) + " is not word-aligned");
  std::uint64_t at = load;
  std::uint32_t listingOffset = 0;
  for (const ListingBlock& b : blocks_) {
    if (&b != &blocks_.front()) at = (at + kBlockGap + 15) / 16 * 16;
    const std::uint64_t bytes = std::uint64_t{b.words.size()} * 4;
    if (at < kFlashBase + kHostTableSize || at + bytes > std::uint64_t{kFlashBase} + kFlashSize) {
      return fail("block " + b.name + " (" + std::to_string(bytes) + " bytes) at " + Hex32(at) +
                  " does not fit in program flash between the host table's end " + Hex32(kFlashBase + kHostTableSize) +
                  " and " + Hex32(kFlashBase + kFlashSize));
    }
    places_.push_back(BlockPlace{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + bytes),
                                 static_cast<std::uint32_t>(at + std::uint64_t{b.entryWord} * 4), listingOffset});
    at += bytes;
    listingOffset += static_cast<std::uint32_t>(bytes);
  }
  return true;
}

bool Machine::Init(std::string* error) {
  if (hz_ == 0) {
    if (error) *error = "the CPU clock must be above 0 Hz";
    return false;
  }
  if (!PlaceBlocks(error)) return false;

  // Flash and RAM are buffers of the machine, which the emulator maps and the hooks read directly:
  // erased flash everywhere, the host table at the start, the blocks at their places.
  flash_.assign(kFlashSize, 0xFF);
  ram_.assign(kRamSize, 0);
  auto putFlash = [&](std::uint32_t address, std::uint32_t w) { std::memcpy(&flash_[address - kFlashBase], &w, 4); };
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) putFlash(kFlashBase + slot * 4, kStubBase + slot * kStubSize);
  putFlash(kFlashBase + kSlotCpuClock, kCpuClockAddress);
  putFlash(kFlashBase + kSlotOptions, kOptionsAddress);
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::vector<std::uint32_t>& words = blocks_[b].words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::uint32_t w = words[i];
      const std::uint32_t address = places_[b].start + static_cast<std::uint32_t>(i * 4);
      // The emulator's Count does not run and ignores writes, so every access to it becomes a NOP
      // that a hook on its address carries out; that also holds in a branch delay slot.
      if ((w & kCop0Mask) == kMfc0Count || (w & kCop0Mask) == kMtc0Count) {
        countSites_.push_back(CountSite{address, (w & kCop0Mask) == kMtc0Count, static_cast<int>((w >> 16) & 31)});
        w = kNop;
      } else if (!GuardText(w).empty()) {
        // Words the emulator must not run: a break in their place ends the call with the word's
        // meaning (see GuardText).
        guardSites_.push_back(address);
        w = kGuardWord;
      }
      putFlash(address, w);
    }
  }
  std::memcpy(&ram_[kCpuClockAddress - kRamBase], &hz_, 4);
  // The table's page answers through hooks, so that a read of a slot this host does not provide
  // stops there, when no block shares the page and the code may reach it other than by reading
  // provided slots at 0x9D000000 (hooked reads cost the emulator several times a plain read).
  tableChecked_ = places_.front().start >= kFlashBase + kPageSize && ReachesTableFreely();
  InitTimerLoopView();
  return OpenEngine(error);
}

// A new emulator over the machine's memory, with every hook in place before the first
// instruction is translated.
bool Machine::OpenEngine(std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (uc_ != nullptr) uc_close(uc_);
  uc_ = nullptr;
  uc_err e = uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_);
  if (e != UC_ERR_OK) {
    uc_ = nullptr;
    return fail(std::string("cannot start the emulator: ") + uc_strerror(e));
  }
  // The emulator maps physical memory; kseg0 (0x9D..., 0x80...) and kseg1 (0xBD..., 0xA0...)
  // addresses reach the same pages, so each region is mapped once. Only the flash pages that
  // hold the host table or a block are mapped, so a read anywhere else in flash (an absolute
  // address into the image) stops with an error.
  std::vector<bool> pageUsed(kFlashSize / kPageSize, false);
  for (const BlockPlace& p : places_) {
    for (std::uint32_t a = p.start; a < p.end; a += 4) pageUsed[(a - kFlashBase) / kPageSize] = true;
  }
  if (tableChecked_) {
    if (uc_mmio_map(uc_, kFlashPhysical, kPageSize, TableReadHook, this, TableWriteHook, this) != UC_ERR_OK)
      return fail("cannot map the chip's memory");
  } else {
    pageUsed[0] = true;
  }
  for (std::uint32_t page = 0; page < pageUsed.size(); ++page) {
    if (pageUsed[page] && uc_mem_map_ptr(uc_, kFlashPhysical + page * kPageSize, kPageSize, UC_PROT_READ | UC_PROT_EXEC,
                                         &flash_[page * kPageSize]) != UC_ERR_OK) {
      return fail("cannot map the chip's memory");
    }
  }
  if (uc_mem_map(uc_, kBootPhysical, kBootSize, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK ||
      uc_mem_map_ptr(uc_, kRamPhysical, kRamSize, UC_PROT_READ | UC_PROT_WRITE, ram_.data()) != UC_ERR_OK) {
    return fail("cannot map the chip's memory");
  }
  std::vector<std::uint32_t> boot(kBootSize / 4, kErasedWord);
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2] = 0x03E00008;  // jr ra
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2 + 1] = kNop;
  }
  if (uc_mem_write(uc_, kTrapAddress, boot.data(), kBootSize) != UC_ERR_OK) return fail("cannot load the boot memory");

  uc_hook h;
  // Host services run from the block hook: each stub is a block of its own.
  if (uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(BlockHook), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(ExceptionHook), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(BadMemoryHook), this, 1, 0) != UC_ERR_OK) {
    return fail("cannot install the emulator's hooks");
  }
  for (const CountSite& site : countSites_) {
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(CountHook), this, site.address, site.address) !=
        UC_ERR_OK) {
      return fail("cannot install the core timer hooks");
    }
  }
  return true;
}

bool Machine::InBlock(std::uint64_t address) const { return BlockAt(address).has_value(); }

// Reads that a turn of a timer wait may make: RAM, the block and the host table, aligned.
bool Machine::ReadData(std::uint32_t address, int size, std::uint32_t* value) const {
  if (address % static_cast<std::uint32_t>(size) != 0) return false;
  const std::uint32_t physical = address & 0x1FFFFFFF;
  const std::uint8_t* p = nullptr;
  if ((address >> 29) != 4 && (address >> 29) != 5) return false;  // kseg0 and kseg1 only
  if (physical >= kRamPhysical && physical + static_cast<std::uint32_t>(size) <= kRamPhysical + kRamSize) {
    p = &ram_[physical - kRamPhysical];
  } else if (physical >= kFlashPhysical && physical < kFlashPhysical + kPageSize && !BlockAt(physical - kFlashPhysical + kFlashBase)) {
    if (!ProvidedSlot(physical - kFlashPhysical, static_cast<std::uint32_t>(size))) return false;
    p = &flash_[physical - kFlashPhysical];
  } else if (InBlock((physical - kFlashPhysical) + kFlashBase) &&
             InBlock((physical - kFlashPhysical) + kFlashBase + static_cast<std::uint32_t>(size) - 1)) {
    p = &flash_[physical - kFlashPhysical];
  } else {
    return false;
  }
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(size));
  *value = v;
  return true;
}

// The view covers the block of the running call, which no wait leaves.
void Machine::InitTimerLoopView() {
  loopView_.stubAddress = kStubBase;
  loopView_.stubCount = kSlotCount;
  loopView_.stubSize = kStubSize;
  loopView_.context = this;
  loopView_.reg = [](void* m, int r) { return static_cast<Machine*>(m)->ReadReg(r); };
  loopView_.load = [](void* m, std::uint32_t address, int size, std::uint32_t* value) {
    return static_cast<Machine*>(m)->ReadData(address, size, value);
  };
  loopView_.readService = [](void* m, std::uint32_t slot, std::int32_t a0) -> std::optional<std::int32_t> {
    if (slot != kSlotPinLevel) return std::nullopt;
    return static_cast<Machine*>(m)->board_.PeekLevel(a0);
  };
}

std::optional<std::uint32_t> Machine::FunctionAddress(std::string_view name) const {
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    for (const ListingFunction& f : blocks_[b].functions) {
      if (f.name == name) return places_[b].start + f.wordOffset * 4;
    }
  }
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    if (SameBlockName(blocks_[b].name, name)) return places_[b].entry;
  }
  return std::nullopt;
}

std::optional<std::size_t> Machine::BlockAt(std::uint64_t address) const {
  for (std::size_t b = 0; b < places_.size(); ++b) {
    if (address >= places_[b].start && address < places_[b].end) return b;
  }
  return std::nullopt;
}

// The block that execution leaving block from for address meant to reach. The blocks of a Join
// listing followed each other in the image, and a relative call (BAL) between them keeps that
// distance wherever the blocks are loaded; failing that, the loaded block at address.
std::optional<std::size_t> Machine::BlockReached(std::size_t from, std::uint64_t address) const {
  const std::int64_t offset = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(address) -
                              std::int64_t{places_[from].start};
  for (std::size_t b = 0; b < places_.size(); ++b) {
    const std::int64_t begin = places_[b].listingOffset;
    if (b != from && offset >= begin && offset < begin + (places_[b].end - places_[b].start)) return b;
  }
  return BlockAt(address);
}

bool Machine::IsBlockEntry(std::uint32_t address) const {
  std::optional<std::size_t> b = BlockAt(address);
  return b && places_[*b].entry == address;
}

std::uint64_t Machine::PsAt(std::uint64_t cycle) const { return timeBasePs_ + CyclesToPs(cycle - cycleBase_, hz_); }
std::uint64_t Machine::NowPs() const { return PsAt(cycles_); }

std::uint64_t Machine::CycleAt(std::uint64_t address) const { return blockStart_ + (address - blockAddress_) / 4; }

void Machine::SetCpuClock(std::uint32_t hz) {
  if (hz == 0) return;
  timeBasePs_ = NowPs();
  cycleBase_ = cycles_;
  hz_ = hz;
  std::memcpy(&ram_[kCpuClockAddress - kRamBase], &hz_, 4);
}

std::int8_t Machine::OptionByte(std::uint32_t offset) const {
  if (offset >= kOptionsSize) return 0;
  return static_cast<std::int8_t>(ram_[kOptionsAddress - kRamBase + offset]);
}

void Machine::SetOptionByte(std::uint32_t offset, std::int8_t value) {
  if (offset < kOptionsSize) ram_[kOptionsAddress - kRamBase + offset] = static_cast<std::uint8_t>(value);
}

std::uint32_t Machine::ReadReg(int reg) const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, kGpr[reg], &v);
  return v;
}

void Machine::WriteReg(int reg, std::uint32_t value) {
  if (reg != 0) uc_reg_write(uc_, kGpr[reg], &value);
}

void Machine::Fail(std::string text) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(text);
  }
  uc_emu_stop(uc_);
}

void Machine::OnBlock(std::uint64_t address, std::uint32_t size) {
  if (failed_) return;
  blockStart_ = cycles_;
  blockAddress_ = address;
  blockSize_ = size;
  const std::uint64_t n = size / 4;
  cycles_ += n;
  instructions_ += n;
  const bool inCallBlock = address >= places_[callBlock_].start && address < places_[callBlock_].end;
  const bool inStubs = address >= kStubBase && address < kStubBase + kSlotCount * kStubSize;
  if (!inCallBlock && !inStubs) {
    std::optional<std::size_t> other = places_.size() > 1 ? BlockReached(callBlock_, address) : std::nullopt;
    if (other) {
      Fail("execution left block " + blocks_[callBlock_].name + " into block " + blocks_[*other].name + " at " +
           Hex32(address) + ": the blocks of a Join listing cannot call each other");
    } else {
      Fail(WhereExecutionWent(address));
    }
    return;
  }
  if (!CheckLimits(address)) return;
  if (inStubs) {
    if ((address - kStubBase) % kStubSize != 0) {
      Fail("execution went to " + Hex32(address) + ", into the middle of a host service stub");
      return;
    }
    OnService(address);
  }
}

bool Machine::CheckLimits(std::uint64_t address) {
  if (cycles_ - callStartCycles_ > callLimitCycles_) {
    Fail("no return within the time limit of " + FormatDuration(config_.timeLimitPs) +
         " of simulated time (endless loop?), at " + Hex32(address));
    return false;
  }
  if (instructions_ - callStartInstructions_ > config_.maxInstructions) {
    Fail("no return within " + std::to_string(config_.maxInstructions) +
         " instructions, the budget of a call (endless loop?), at " + Hex32(address));
    return false;
  }
  return true;
}

void Machine::OnCountAccess(std::uint64_t address) {
  // Sites are in address order, as the blocks are.
  auto it = std::lower_bound(countSites_.begin(), countSites_.end(), address,
                             [](const CountSite& c, std::uint64_t a) { return c.address < a; });
  if (it == countSites_.end() || it->address != address) return;
  CountSite& site = *it;
  // Once the call has failed, the rest of the emulator's block may still run: it changes nothing.
  if (failed_) return;
  if (site.write) {
    countBase_ = ReadReg(site.reg);
    countCycle_ = CycleAt(address);
    return;
  }
  // Any read may start a wait; a site whose reads are not one is tried less and less often.
  const bool inCallBlock = site.address >= places_[callBlock_].start && site.address < places_[callBlock_].end;
  if (config_.skipWaits && inCallBlock) {
    if (site.pause > 0) {
      --site.pause;
    } else {
      TrySkip(site);
    }
  }
  const std::uint64_t now = CycleAt(address);
  WriteReg(site.reg, static_cast<std::uint32_t>(countBase_ + (now - countCycle_) / 2));
}

// Jumps over the turns of a timer wait that go round again, up to the first that leaves, the
// board's next event, the time limit or the instruction budget, whichever comes first. The
// turn at which it stops runs as usual.
void Machine::TrySkip(CountSite& site) {
  const std::uint64_t siteCycle = CycleAt(site.address);
  const std::uint64_t offset = siteCycle - countCycle_;
  const auto x0 = static_cast<std::uint32_t>(countBase_ + offset / 2);
  TimerLoop* loop = AnalyzeTimerLoop(loopView_, site.address, site.reg, x0, &loop_) ? &loop_ : nullptr;
  ServiceCall read;
  if (loop && loop->hasService) {
    read.service = HostService::PinLevel;
    read.args = {loop->servicePin, 0, 0};
    read.argCount = 1;
    read.hasResult = true;
    read.result = loop->serviceResult;
    if (!board_.CanRepeatLastRead(read)) loop = nullptr;
  }
  if (!loop) {  // not a wait this machine can skip: try again later, less often each time
    site.backoff = site.backoff == 0 ? 1 : (site.backoff < 4096 ? site.backoff * 2 : site.backoff);
    site.pause = site.backoff;
    return;
  }
  site.backoff = 0;
  const std::uint64_t period = loop->instructions + (loop->hasService ? config_.serviceCycles : 0);
  const std::uint64_t used = cycles_ - callStartCycles_;
  const std::uint64_t usedInstructions = instructions_ - callStartInstructions_;
  if (used > callLimitCycles_ || usedInstructions > config_.maxInstructions) return;
  std::uint64_t turns = std::min((callLimitCycles_ - used) / period,
                                 (config_.maxInstructions - usedInstructions) / loop->instructions);
  turns = FirstLeavingTurn(*loop, countBase_, offset, period, turns);
  if (loop->hasService) {
    // Every skipped read comes before the board's next event.
    const std::uint64_t event = board_.NextEventPs();
    const std::uint64_t firstRead = siteCycle + loop->serviceIndex;
    std::uint64_t before = 0;
    if (event != UINT64_MAX && event > timeBasePs_) {
      // The last cycle whose time is before the event, counted from cycleBase_.
      const unsigned __int128 scaled = static_cast<unsigned __int128>(event - timeBasePs_) * hz_;
      const auto span = static_cast<std::uint64_t>((scaled + kPsPerSecond - 1) / kPsPerSecond) - 1;
      const std::uint64_t lastCycle = cycleBase_ + span;
      before = lastCycle < firstRead ? 0 : (lastCycle - firstRead) / period + 1;
      while (before > 0 && PsAt(firstRead + (before - 1) * period) >= event) --before;
    } else if (event == UINT64_MAX) {
      before = turns;
    }
    turns = std::min(turns, before);
  }
  if (turns == 0) return;

  const auto xLast = static_cast<std::uint32_t>(countBase_ + (offset + (turns - 1) * period) / 2);
  for (int r = 1; r < 32; ++r) {
    if ((loop->written & (1u << r)) != 0) WriteReg(r, loop->registers[static_cast<std::size_t>(r)].At(xLast));
  }
  if (loop->hasService) {
    board_.RepeatLastRead(read, turns, PsAt(siteCycle + (turns - 1) * period + loop->serviceIndex));
  }
  cycles_ += turns * period;
  blockStart_ += turns * period;
  instructions_ += turns * loop->instructions;
  skippedInstructions_ += turns * loop->instructions;
}

void Machine::OnService(std::uint64_t address) {
  const std::uint32_t slot = static_cast<std::uint32_t>((address - kStubBase) / kStubSize) * 4;
  const std::uint64_t now = CycleAt(address);
  const std::uint64_t t = PsAt(now);
  int ids[3] = {UC_MIPS_REG_A0, UC_MIPS_REG_A1, UC_MIPS_REG_A2};
  std::int32_t a[3] = {};
  void* values[3] = {&a[0], &a[1], &a[2]};
  uc_reg_read_batch(uc_, ids, values, 3);
  const std::int32_t a0 = a[0], a1 = a[1], a2 = a[2];
  board_.SetWiring(t, OptionByte(kOptionLcdCd), OptionByte(kOptionLcdReset));
  ServiceCall call;
  call.timePs = t;
  switch (slot) {
    case kSlotPinSetup:
      call.service = HostService::PinSetup;
      call.args = {a0, a1, a2};
      call.argCount = 3;
      board_.PinSetup(t, a0, a1, a2);
      break;
    case kSlotPinDrive:
      call.service = HostService::PinDrive;
      call.args = {a0, a1, 0};
      call.argCount = 2;
      board_.PinDrive(t, a0, a1);
      break;
    case kSlotPinLevel:
      call.service = HostService::PinLevel;
      call.args = {a0, 0, 0};
      call.argCount = 1;
      call.hasResult = true;
      call.result = board_.PinLevel(t, a0);
      WriteReg(2, static_cast<std::uint32_t>(call.result));
      break;
    default:
      Fail("called host table slot " + SlotName(slot) + " (" + Hex32(kFlashBase + slot) +
           "), which this host does not provide");
      return;
  }
  board_.RecordService(call);
  cycles_ += config_.serviceCycles;
  blockStart_ += config_.serviceCycles;
}

// Why a word of the listing is not given to the emulator, or "" when it is. The chip has no FPU,
// while the emulator's core has one (and a COP1 branch in a delay slot aborts it); the chip has
// no TLB, so no Random register, and the emulator's counts in a state shared by every machine of
// the process; the hardware cycle counter would run on the host's clock, not the simulated one.
std::string Machine::GuardText(std::uint32_t word) {
  if (mips::Decode(word, 0).kind == mips::Kind::Coprocessor1) {
    return "coprocessor unusable: this chip has no floating-point unit (the code was built with hard float?)";
  }
  if ((word & 0xFFE0F800) == 0x40000800) {  // mfc0 rt, $1 (Random)
    return "reserved coprocessor 0 register: this chip has no TLB, so no Random register ($1)";
  }
  if ((word & 0xFFE0FFFF) == 0x7C00103B) {  // rdhwr rt, $2 (the cycle counter)
    return "rdhwr of the cycle counter ($2), which cfsim does not run: read the core timer with mfc0 $9";
  }
  return "";
}

std::uint32_t Machine::OriginalWord(std::uint32_t address) const {
  if (std::optional<std::size_t> b = BlockAt(address)) return blocks_[*b].words[(address - places_[*b].start) / 4];
  if (address >= kStubBase && address < kStubBase + kSlotCount * kStubSize)
    return (address - kStubBase) % kStubSize == 0 ? 0x03E00008u : kNop;
  return kErasedWord;
}

std::string Machine::FunctionAt(std::uint32_t address) const {
  std::optional<std::size_t> b = BlockAt(address);
  if (!b) return address >= kStubBase && address < kStubBase + kSlotCount * kStubSize ? "a host service stub" : "";
  std::string name = blocks_[*b].name;
  std::uint32_t best = 0;
  for (const ListingFunction& f : blocks_[*b].functions) {
    const std::uint32_t start = places_[*b].start + f.wordOffset * 4;
    if (start <= address && start >= best) {
      best = start;
      name = f.name;
    }
  }
  return name;
}

// "at 0x9D030044 in wide_add: 8C880001 lw t0, 1(a0)"
std::string Machine::InstructionAt(std::uint32_t address) const {
  const std::uint32_t word = OriginalWord(address);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", word);
  std::string where = "at " + Hex32(address);
  const std::string function = FunctionAt(address);
  if (!function.empty()) where += " in " + function;
  return where + ": " + hex + " " + mips::Disassemble(mips::Decode(word, address));
}

std::uint32_t Machine::EffectiveAddress(const mips::Instruction& ins) const {
  return ReadReg(ins.memory->base) + static_cast<std::uint32_t>(ins.memory->offset);
}

// The instruction of the block being run that matches, judged from the registers as the fault
// left them (the faulting instruction has not run); the block's first one when none does.
std::uint32_t Machine::FaultingInstruction(const std::function<bool(const mips::Instruction&)>& matches) const {
  const auto start = static_cast<std::uint32_t>(blockAddress_);
  for (std::uint32_t a = start; a < start + blockSize_; a += 4) {
    if (matches(mips::Decode(OriginalWord(a), a))) return a;
  }
  return start;
}

std::string Machine::MemoryFault(const mips::Instruction& ins, std::uint32_t address, bool store) const {
  const std::string access = std::string(store ? "store to " : "read of ") + Hex32(address);
  if (ins.memory && ins.memory->base == 28) {
    return access + " relative to $gp: small data through $gp: the code was built without -G0";
  }
  const std::uint32_t physical = address & 0x1FFFFFFF;
  const bool direct = (address >> 29) == 4 || (address >> 29) == 5;  // kseg0, kseg1
  if (direct && physical >= kFlashPhysical && physical < kFlashPhysical + kFlashSize) {
    if (store) return access + ", a store into program flash, which only the interpreter writes";
    std::string text = access + ", which is neither a loaded block nor the interpreter's table: an absolute address into the image";
    if (physical - kFlashPhysical < kHostTableSize) {
      text += " (host table slot " + SlotName((physical - kFlashPhysical) & ~3u) + ", which this host does not provide)";
    }
    return text;
  }
  if (direct && physical >= kRamPhysical + kRamSize && physical < kRamPhysical + 0x01000000) {
    return access + ", beyond the end of RAM (" + std::to_string(kRamSize / 1024) + " KB)";
  }
  if (!direct) return access + ", which is not in kseg0 or kseg1: no memory is mapped there on this chip";
  return access + ", which is no memory of this chip";
}

std::string Machine::ExceptionText(std::uint32_t number) const {
  auto isLoad = [](const mips::Instruction& i) { return i.kind == mips::Kind::Load; };
  auto isStore = [](const mips::Instruction& i) { return i.kind == mips::Kind::Store; };
  auto misaligned = [this](const mips::Instruction& i) {
    return i.memory && i.memory->size > 1 && EffectiveAddress(i) % i.memory->size != 0;
  };
  auto kindIs = [](mips::Kind k) { return [k](const mips::Instruction& i) { return i.kind == k; }; };
  std::uint32_t at = 0;
  std::string what;
  switch (number) {
    case 12: {  // address error on load or fetch
      at = FaultingInstruction([&](const mips::Instruction& i) {
        if (i.kind == mips::Kind::JumpRegister || i.kind == mips::Kind::JumpAndLinkRegister) return ReadReg(i.rs) % 4 != 0;
        return isLoad(i) && misaligned(i);
      });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      if (ins.memory) {
        what = "address error on load: " + Hex32(EffectiveAddress(ins)) + " is not a multiple of " +
               std::to_string(ins.memory->size);
      } else {
        what = "address error on fetch: a jump to " + Hex32(ReadReg(ins.rs)) + ", which is not a multiple of 4";
      }
      break;
    }
    case 13: {
      at = FaultingInstruction([&](const mips::Instruction& i) { return isStore(i) && misaligned(i); });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      what = "address error on store";
      if (ins.memory) what += ": " + Hex32(EffectiveAddress(ins)) + " is not a multiple of " + std::to_string(ins.memory->size);
      break;
    }
    case 26:
    case 27: {  // TLB refill on load or store: an address outside kseg0 and kseg1
      const bool store = number == 27;
      at = FaultingInstruction([&](const mips::Instruction& i) {
        if (!(store ? isStore(i) : isLoad(i))) return false;
        const std::uint32_t ea = EffectiveAddress(i);
        return (ea >> 29) != 4 && (ea >> 29) != 5;
      });
      const mips::Instruction ins = mips::Decode(OriginalWord(at), at);
      what = ins.memory ? MemoryFault(ins, EffectiveAddress(ins), store)
                        : std::string(store ? "store" : "read") + " of an address with no memory";
      break;
    }
    case 16:
    case 18: {
      at = FaultingInstruction([&](const mips::Instruction& i) {
        return i.kind == mips::Kind::Break || std::binary_search(guardSites_.begin(), guardSites_.end(), i.address);
      });
      if (std::binary_search(guardSites_.begin(), guardSites_.end(), at)) {
        what = GuardText(OriginalWord(at));
      } else {
        what = "breakpoint: the code stopped itself (a break or sdbbp instruction, left by a debugging build or a "
               "compiler's trap for division by zero)";
      }
      break;
    }
    case 17:
      at = FaultingInstruction(kindIs(mips::Kind::Syscall));
      what = "syscall: there is no operating system under a CFunction to serve it";
      break;
    case 19:
      at = FaultingInstruction([](const mips::Instruction& i) {
        return i.kind == mips::Kind::Coprocessor1 || i.kind == mips::Kind::Coprocessor2 || i.kind == mips::Kind::Coprocessor0;
      });
      what = "coprocessor unusable: this chip has no such coprocessor";
      break;
    case 20:
      at = FaultingInstruction(kindIs(mips::Kind::Reserved));
      what = "reserved instruction: the word is no instruction of this chip (data run as code?)";
      break;
    case 21:
      at = FaultingInstruction([](const mips::Instruction& i) {
        return i.mnemonic == "add" || i.mnemonic == "addi" || i.mnemonic == "sub";
      });
      what = "integer overflow: a signed add or subtract (add, addi, sub) overflowed";
      break;
    case 22:
      at = FaultingInstruction(kindIs(mips::Kind::Trap));
      what = "trap: a conditional trap instruction's condition held";
      break;
    case 28:
      at = FaultingInstruction([](const mips::Instruction& i) { return i.memory.has_value(); });
      what = "bus error on a data access";
      break;
    default:
      at = static_cast<std::uint32_t>(blockAddress_);
      what = "CPU exception " + std::to_string(number);
      break;
  }
  return what + ", " + InstructionAt(at);
}

void Machine::OnException(std::uint32_t number) { Fail(ExceptionText(number)); }

// Whether some code may reach the table's page other than by loading a provided slot through a
// register that holds 0x9D000000 (or 0xBD000000) from a lui: a lui of it whose register is used
// any other way (an address computed from it, a store, a copy) before it is written again.
bool Machine::ReachesTableFreely() const {
  for (const ListingBlock& b : blocks_) {
    for (std::size_t i = 0; i < b.words.size(); ++i) {
      const mips::Instruction lui = mips::Decode(b.words[i], 0);
      if (lui.mnemonic != "lui" || (lui.immediate != 0x9D00 && lui.immediate != 0xBD00) || lui.rt == 0) continue;
      for (std::size_t j = i + 1; j < b.words.size(); ++j) {
        const mips::Instruction d = mips::Decode(b.words[j], 0);
        const bool slotRead = d.kind == mips::Kind::Load && d.memory && d.memory->base == lui.rt &&
                              d.memory->offset >= 0 && ProvidedSlot(static_cast<std::uint32_t>(d.memory->offset), d.memory->size);
        // The fields that name source registers: none in j and jal, rs alone in REGIMM's (rt is its
        // sub-opcode: bal is rt 17).
        const std::uint32_t op = b.words[j] >> 26;
        const bool jump = d.kind == mips::Kind::Jump || d.kind == mips::Kind::JumpAndLink;
        const bool uses = !jump && (d.rs == lui.rt || (op != 1 && d.rt == lui.rt && d.writes != lui.rt));
        if (uses && !slotRead) return true;
        if (d.writes == lui.rt) break;
      }
    }
  }
  return false;
}

// The slots the host provides, each a word: a read must lie within one of them.
bool Machine::ProvidedSlot(std::uint32_t offset, std::uint32_t size) {
  for (std::uint32_t slot : {kSlotCpuClock, kSlotPinSetup, kSlotPinDrive, kSlotPinLevel, kSlotOptions}) {
    if (offset >= slot && offset + size <= slot + 4) return true;
  }
  return false;
}

std::uint64_t Machine::OnTableRead(std::uint32_t offset, unsigned size) {
  if (ProvidedSlot(offset, size)) {
    std::uint32_t v = 0;
    std::memcpy(&v, &flash_[offset], size);
    return v;
  }
  if (!failed_) {
    const std::uint32_t address = kFlashBase + offset;
    const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
      if (i.kind != mips::Kind::Load) return false;
      return (EffectiveAddress(i) & 0x1FFFFFFF) == (address & 0x1FFFFFFF);
    });
    Fail(MemoryFault(mips::Decode(OriginalWord(at), at), EffectiveAddress(mips::Decode(OriginalWord(at), at)), false) +
         ", " + InstructionAt(at));
  }
  return 0;
}

void Machine::OnTableWrite(std::uint32_t offset) {
  if (failed_) return;
  const std::uint32_t address = kFlashBase + offset;
  const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
    return i.kind == mips::Kind::Store && (EffectiveAddress(i) & 0x1FFFFFFF) == (address & 0x1FFFFFFF);
  });
  Fail(MemoryFault(mips::Decode(OriginalWord(at), at), address, true) + ", " + InstructionAt(at));
}

std::string Machine::WhereExecutionWent(std::uint64_t address) const {
  const std::uint64_t physical = address & 0x1FFFFFFF;
  std::string where = places_.size() == 1 ? "outside the loaded block" : "outside the loaded blocks";
  if (address == kCpuClockAddress || address == kOptionsAddress) {
    where = "into host data (a table slot that holds a variable's address, not a service)";
  } else if (physical >= (kFlashBase & 0x1FFFFFFF) && physical < (kFlashBase & 0x1FFFFFFF) + kFlashSize) {
    where = std::string("into program flash ") + (places_.size() == 1 ? "outside the loaded block" : "outside the loaded blocks") +
            " (a call to a function no loaded block holds?)";
  }
  if (address % 4 != 0) where = "which is not a multiple of 4 (address error on fetch)";
  std::string text = "execution went to " + Hex32(address) + ", " + where;
  // The jump that went there, when the block just run ends in one.
  if (blockSize_ >= 8 && (BlockAt(blockAddress_) || blockAddress_ >= kStubBase)) {
    const auto branch = static_cast<std::uint32_t>(blockAddress_ + blockSize_ - 8);
    const mips::Kind k = mips::Decode(OriginalWord(branch), branch).kind;
    if (k == mips::Kind::Jump || k == mips::Kind::JumpAndLink || k == mips::Kind::JumpRegister ||
        k == mips::Kind::JumpAndLinkRegister || k == mips::Kind::Branch) {
      text += ", from the jump " + InstructionAt(branch);
    }
  }
  return text;
}

bool Machine::OnBadMemory(int type, std::uint64_t address, int) {
  if (failed_) return false;
  if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
    Fail(WhereExecutionWent(address));
    return false;
  }
  const bool store = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const auto a = static_cast<std::uint32_t>(address);
  const std::uint32_t at = FaultingInstruction([&](const mips::Instruction& i) {
    return (store ? i.kind == mips::Kind::Store : i.kind == mips::Kind::Load) && EffectiveAddress(i) == a;
  });
  Fail(MemoryFault(mips::Decode(OriginalWord(at), at), a, store) + ", " + InstructionAt(at));
  return false;
}

CallResult Machine::Call(std::string_view function, const std::vector<CallArg>& args) {
  std::optional<std::uint32_t> address = FunctionAddress(function);
  if (!address) {
    CallResult r;
    r.error = "no loaded block has a function " + std::string(function);
    return r;
  }
  return Call(*address, args);
}

CallResult Machine::Call(std::uint32_t address, const std::vector<CallArg>& args) {
  CallResult r;
  if (!engineError_.empty()) {
    r.error = engineError_;
    return r;
  }
  board_.MarkCallStart();
  r.firstService = board_.Services().size();
  r.firstEvent = board_.Monitor().Events().size();
  r.firstViolation = board_.Monitor().Violations().size();
  r.firstNote = board_.Notes().size();
  r.startPs = NowPs();
  if (args.size() > 4) {
    r.error = "at most four arguments go in registers";
    return r;
  }
  {  // every register 0 (in one go: one write each costs more than a short function)
    int ids[33];
    std::uint32_t zeros[33] = {};
    void* values[33];
    for (int reg = 1; reg < 32; ++reg) ids[reg - 1] = kGpr[reg];
    ids[31] = UC_MIPS_REG_HI;
    ids[32] = UC_MIPS_REG_LO;
    for (int i = 0; i < 33; ++i) values[i] = &zeros[i];
    uc_reg_write_batch(uc_, ids, values, 33);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].basicInteger) {
      const std::uint32_t slot = kArgumentsAddress + static_cast<std::uint32_t>(i * 8);
      uc_mem_write(uc_, slot, &args[i].value, 8);
      WriteReg(4 + static_cast<int>(i), slot);
    } else {
      WriteReg(4 + static_cast<int>(i), static_cast<std::uint32_t>(args[i].value));
    }
  }
  WriteReg(29, kStackTop - 32);  // room for the callee's argument save area
  WriteReg(31, kTrapAddress);
  WriteReg(25, address);

  failed_ = false;
  error_.clear();
  callBlock_ = BlockAt(address).value_or(0);
  loopView_.code = blocks_[callBlock_].words.data();
  loopView_.codeAddress = places_[callBlock_].start;
  loopView_.codeWords = blocks_[callBlock_].words.size();
  callStartCycles_ = cycles_;
  callLimitCycles_ = PsToCycles(config_.timeLimitPs, hz_);
  callStartInstructions_ = instructions_;
  const std::uint64_t instructionsBefore = instructions_;
  uc_err e = uc_emu_start(uc_, address, kTrapAddress, 0, 0);
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  r.instructions = instructions_ - instructionsBefore;
  r.endPs = NowPs();
  if (failed_) {
    r.error = error_;
  } else if (e != UC_ERR_OK) {
    r.error = std::string("emulation stopped at ") + Hex32(pc) + ": " + uc_strerror(e);
  } else if (pc != kTrapAddress) {
    r.error = "emulation stopped at " + Hex32(pc) + " before the function returned";
  }
  r.v0 = ReadReg(2);
  r.v1 = ReadReg(3);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::int64_t v = args[i].value;
    if (args[i].basicInteger) uc_mem_read(uc_, kArgumentsAddress + static_cast<std::uint32_t>(i * 8), &v, 8);
    r.integers.push_back(v);
  }
  r.busLeftBusy = board_.EndOfCall(r.endPs);
  r.leftOut = board_.RecordsLeftOut();
  r.ok = r.error.empty();
  // A call that stopped part-way may leave the emulated CPU inside a branch (an exception in a
  // delay slot keeps the pending jump for the next start): the next call gets a fresh one over
  // the same memory.
  if (!r.ok) {
    std::string problem;
    if (!OpenEngine(&problem)) engineError_ = problem;
  }
  return r;
}

}  // namespace cfsim

/*
 * Runs the code words of listing blocks on Unicorn's MIPS32 emulator under a simulated clock.
 * Create places the blocks, builds the memory images and installs the hooks. Call then sets up
 * registers and starts the emulator, and the hooks do the rest: OnBlock charges cycles and checks
 * where execution is, OnCountAccess carries out core timer accesses, OnService answers calls
 * through the host table. They share cycles_, from which PsAt derives the time, and failed_ with
 * error_, which keep the first failure of a call.
 */
#include "machine.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>

#include "sim_time.h"

namespace cfsim {
namespace {

constexpr std::uint32_t kFlashPhysical = 0x1D000000;
constexpr std::uint32_t kBootPhysical = 0x1FC00000;
constexpr std::uint32_t kBootSize = 12 * 1024;
constexpr std::uint32_t kRamPhysical = 0x00000000;
constexpr std::uint32_t kStubBase = 0xBFC00100;  // one "jr ra; nop" per call-table slot
constexpr std::uint32_t kStubSize = 8;
// The table holds one 32-bit address per slot, so a slot's byte offset is four times its index.
constexpr std::uint32_t kSlotCount = kHostTableSize / 4;
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
constexpr std::uint32_t kNop = 0x00000000;

// mfc0 rt, $9, 0 and mtc0 rt, $9, 0: opcode COP0, rs MF/MT, rd 9, select 0.
constexpr std::uint32_t kCop0Mask = 0xFFE0FFFF;
// The mask leaves out bits 16 to 20, where rt sits, so one comparison matches the instruction for
// any register. For example 0x40024800 masks to this value and has rt = 2.
constexpr std::uint32_t kMfc0Count = 0x40004800;
constexpr std::uint32_t kMtc0Count = 0x40804800;

// Indexed by the MIPS register number as instructions encode it, so that 4 is a0 and 31 is ra;
// Unicorn has its own identifiers for them.
const int kGpr[32] = {
    UC_MIPS_REG_ZERO, UC_MIPS_REG_AT, UC_MIPS_REG_V0, UC_MIPS_REG_V1, UC_MIPS_REG_A0, UC_MIPS_REG_A1,
    UC_MIPS_REG_A2,   UC_MIPS_REG_A3, UC_MIPS_REG_T0, UC_MIPS_REG_T1, UC_MIPS_REG_T2, UC_MIPS_REG_T3,
    UC_MIPS_REG_T4,   UC_MIPS_REG_T5, UC_MIPS_REG_T6, UC_MIPS_REG_T7, UC_MIPS_REG_S0, UC_MIPS_REG_S1,
    UC_MIPS_REG_S2,   UC_MIPS_REG_S3, UC_MIPS_REG_S4, UC_MIPS_REG_S5, UC_MIPS_REG_S6, UC_MIPS_REG_S7,
    UC_MIPS_REG_T8,   UC_MIPS_REG_T9, UC_MIPS_REG_K0, UC_MIPS_REG_K1, UC_MIPS_REG_GP, UC_MIPS_REG_SP,
    UC_MIPS_REG_FP,   UC_MIPS_REG_RA};

std::string Hex32(std::uint64_t v) {
  char buf[16];
  // Only the low 32 bits are shown; with the prefix and the terminator that takes 11 of the 16
  // bytes.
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

// Unicorn calls plain functions, so these hooks only pass the call on to the Machine given as user
// data when they were installed.
void BlockHook(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
  static_cast<Machine*>(user)->OnBlock(address, size);
}
void CountHook(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnCountAccess(address);
}
void ServiceHook(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  static_cast<Machine*>(user)->OnService(address);
}
void ExceptionHook(uc_engine*, std::uint32_t number, void* user) {
  static_cast<Machine*>(user)->OnException(number);
}
bool BadMemoryHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  return static_cast<Machine*>(user)->OnBadMemory(static_cast<int>(type), address, size);
}

}  // namespace

Machine::Machine(const std::vector<ListingBlock>& blocks, const MachineConfig& config)
    : blocks_(blocks), config_(config), board_(config.device), hz_(config.cpuHz) {}

Machine::~Machine() {
  if (uc_ != nullptr) uc_close(uc_);
}

// The hooks keep the raw address of the machine, so it is built on the heap and must stay there
// for as long as the emulator exists. When Init fails, the destructor closes an emulator that was
// already opened.
std::unique_ptr<Machine> Machine::Create(const std::vector<ListingBlock>& blocks, const MachineConfig& config,
                                         std::string* error) {
  std::unique_ptr<Machine> m(new Machine(blocks, config));
  if (!m->Init(error)) return nullptr;
  return m;
}

std::unique_ptr<Machine> Machine::Create(const ListingBlock& block, const MachineConfig& config, std::string* error) {
  return Create(std::vector<ListingBlock>{block}, config, error);
}

// Gives each block its addresses, in the order of blocks_, so places_ and blocks_ share their
// index.
bool Machine::PlaceBlocks(std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (blocks_.empty()) return fail("no block to load");
  const std::uint32_t load = config_.loadAddress;
  if (load % 4 != 0) return fail("load address " + Hex32(load) + " is not word-aligned");
  // Kept in 64 bits so that the sum with a block's size cannot wrap round before it is compared
  // with the end of flash.
  std::uint64_t at = load;
  std::uint32_t listingOffset = 0;
  for (const ListingBlock& b : blocks_) {
    // Each block after the first starts past a gap, rounded up to 16 bytes: an end plus gap of
    // 0x9D001234 gives 0x9D001240. The first keeps the load address exactly.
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
    // Counts code bytes without the gaps, as if the blocks lay end to end; BlockReached depends on
    // that.
    listingOffset += static_cast<std::uint32_t>(bytes);
  }
  return true;
}

bool Machine::Init(std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (hz_ == 0) return fail("the CPU clock must be above 0 Hz");
  if (!PlaceBlocks(error)) return false;

  uc_err e = uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_);
  if (e != UC_ERR_OK) return fail(std::string("cannot start the emulator: ") + uc_strerror(e));
  // The emulator maps physical memory; kseg0 (0x9D..., 0x80...) and kseg1 (0xBD..., 0xA0...)
  // addresses reach the same pages, so each region is mapped once.
  if (uc_mem_map(uc_, kFlashPhysical, kFlashSize, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK ||
      uc_mem_map(uc_, kBootPhysical, kBootSize, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK ||
      uc_mem_map(uc_, kRamPhysical, kRamSize, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) {
    return fail("cannot map the chip's memory");
  }

  // Erased flash everywhere, the host table at the start, the block at its load address.
  std::vector<std::uint32_t> flash(kFlashSize / 4, kErasedWord);
  // Every slot first points at its own stub, so that a call to a service that is not provided
  // still reaches OnService and gets a clear error.
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) flash[slot] = kStubBase + slot * kStubSize;
  // These two slots hold the address of a variable, not of code.
  flash[kSlotCpuClock / 4] = kCpuClockAddress;
  flash[kSlotOptions / 4] = kOptionsAddress;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::uint32_t first = (places_[b].start - kFlashBase) / 4;
    const std::vector<std::uint32_t>& words = blocks_[b].words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::uint32_t w = words[i];
      const std::uint32_t address = places_[b].start + static_cast<std::uint32_t>(i * 4);
      // The emulator's Count does not run and ignores writes, so every access to it becomes a NOP
      // that a hook on its address carries out; that also holds in a branch delay slot.
      if ((w & kCop0Mask) == kMfc0Count || (w & kCop0Mask) == kMtc0Count) {
        // Remembers where the access was, its direction and its register rt, since the word itself
        // is replaced and OnCountAccess cannot decode it any more.
        countSites_.push_back(CountSite{address, (w & kCop0Mask) == kMtc0Count, static_cast<int>((w >> 16) & 31)});
        w = kNop;
      }
      flash[first + i] = w;
    }
  }
  std::vector<std::uint32_t> boot(kBootSize / 4, kErasedWord);
  for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
    // The image is written at kTrapAddress, so a stub's index is its distance from there in words;
    // each stub takes two words.
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2] = 0x03E00008;  // jr ra
    boot[(kStubBase - kTrapAddress) / 4 + slot * 2 + 1] = kNop;
  }
  if (uc_mem_write(uc_, kFlashBase, flash.data(), kFlashSize) != UC_ERR_OK ||
      uc_mem_write(uc_, kTrapAddress, boot.data(), kBootSize) != UC_ERR_OK) {
    return fail("cannot load program flash");
  }
  std::uint8_t ram0[kArgumentsAddress - kRamBase] = {};
  std::memcpy(ram0, &hz_, 4);
  uc_mem_write(uc_, kRamBase, ram0, sizeof ram0);

  // Every hook is in place before the first instruction is translated.
  uc_hook h;
  // A range whose begin lies above its end, here 1 and 0, makes Unicorn apply the hook at every
  // address. The service hook is confined to the stubs, and its end address is inclusive.
  if (uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(BlockHook), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(ServiceHook), this, kStubBase,
                  kStubBase + kSlotCount * kStubSize - 1) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(ExceptionHook), this, 1, 0) != UC_ERR_OK ||
      uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(BadMemoryHook), this, 1, 0) != UC_ERR_OK) {
    return fail("cannot install the emulator's hooks");
  }
  // One hook for each access, covering a single address, spares all other instructions a callback.
  for (const CountSite& site : countSites_) {
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(CountHook), this, site.address, site.address) !=
        UC_ERR_OK) {
      return fail("cannot install the core timer hooks");
    }
  }
  return true;
}

// Function names are tried first, in all blocks and with exact case, then block names without
// regard to case. So a function hides a block of the same name, and among equal names the first
// wins. A block name leads to its entry point, which need not be its first word.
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
  // Say block A has 0x40 bytes at listing offset 0 and B follows at 0x40. A relative call from A
  // that lands at A's start + 0x44 has offset 0x44 and was meant for B, wherever B is loaded. The
  // sum is signed because a target before A's start gives a negative offset.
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

// Only the cycles since the last clock change are converted at the present rate, so cycle must not
// lie before cycleBase_.
std::uint64_t Machine::PsAt(std::uint64_t cycle) const { return timeBasePs_ + CyclesToPs(cycle - cycleBase_, hz_); }
std::uint64_t Machine::NowPs() const { return PsAt(cycles_); }

// Each instruction counts as one cycle. OnBlock charges a whole block in advance, so the time
// within it comes from the position: the third instruction, 8 bytes in, runs at blockStart_ + 2.
std::uint64_t Machine::CycleAt(std::uint64_t address) const { return blockStart_ + (address - blockAddress_) / 4; }

void Machine::SetCpuClock(std::uint32_t hz) {
  if (hz == 0) return;
  // The time reached so far is fixed at the old rate, so this must come before cycleBase_ and hz_
  // change; otherwise past cycles would be converted again at the new rate.
  timeBasePs_ = NowPs();
  cycleBase_ = cycles_;
  hz_ = hz;
  // Keeps the variable that emulated code reads in step with hz_.
  uc_mem_write(uc_, kCpuClockAddress, &hz_, 4);
}

// An offset beyond the options reads as 0, and SetOptionByte ignores one.
std::int8_t Machine::OptionByte(std::uint32_t offset) const {
  std::int8_t v = 0;
  if (offset < kOptionsSize) uc_mem_read(uc_, kOptionsAddress + offset, &v, 1);
  return v;
}

void Machine::SetOptionByte(std::uint32_t offset, std::int8_t value) {
  if (offset < kOptionsSize) uc_mem_write(uc_, kOptionsAddress + offset, &value, 1);
}

std::uint32_t Machine::ReadReg(int reg) const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, kGpr[reg], &v);
  return v;
}

void Machine::WriteReg(int reg, std::uint32_t value) {
  // Register 0 is fixed at zero on MIPS, so a write to it is dropped.
  if (reg != 0) uc_reg_write(uc_, kGpr[reg], &value);
}

void Machine::Fail(std::string text) {
  // Only the first failure is kept, as later ones may be mere consequences of it.
  if (!failed_) {
    failed_ = true;
    error_ = std::move(text);
  }
  uc_emu_stop(uc_);
}

// Runs before the block's instructions do. It notes the cycle and address at which the block
// starts, which CycleAt needs, and then charges all its instructions at once.
void Machine::OnBlock(std::uint64_t address, std::uint32_t size) {
  blockStart_ = cycles_;
  blockAddress_ = address;
  const std::uint64_t n = size / 4;
  cycles_ += n;
  instructions_ += n;
  // During a call only the called block and the service stubs may run; anything else ends the call
  // with an error.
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
  // The limit is tested when a block is entered, which is enough for endless loops because each
  // turn enters a block. Cycles charged for services count as well.
  if (cycles_ - callStartCycles_ > callLimitCycles_) {
    Fail("no return within the time limit of " + FormatDuration(config_.timeLimitPs) +
         " of simulated time (endless loop?), at " + Hex32(address));
  }
}

void Machine::OnCountAccess(std::uint64_t address) {
  const std::uint64_t now = CycleAt(address);
  for (const CountSite& site : countSites_) {
    if (site.address != address) continue;
    if (site.write) {
      // A write stores the value and its cycle as a new reference point; no counter has to be
      // advanced between accesses.
      countBase_ = ReadReg(site.reg);
      countCycle_ = now;
    } else {
      // Count goes up once every two cycles. With base 100 set at cycle 1000, a read at cycle 1007
      // gives 100 + 7 / 2 = 103. The cast makes it wrap at 32 bits.
      WriteReg(site.reg, static_cast<std::uint32_t>(countBase_ + (now - countCycle_) / 2));
    }
    return;
  }
}

void Machine::OnService(std::uint64_t address) {
  if ((address - kStubBase) % kStubSize != 0) return;  // the stub's return instruction
  // Turns the stub's address back into the slot's byte offset: 24 bytes past kStubBase is stub 3,
  // slot offset 12.
  const std::uint32_t slot = static_cast<std::uint32_t>((address - kStubBase) / kStubSize) * 4;
  const std::uint64_t now = CycleAt(address);
  const std::uint64_t t = PsAt(now);
  const std::int32_t a0 = static_cast<std::int32_t>(ReadReg(4));
  const std::int32_t a1 = static_cast<std::int32_t>(ReadReg(5));
  const std::int32_t a2 = static_cast<std::int32_t>(ReadReg(6));
  // Emulated code can change the option bytes by plain stores that no hook reports, so the wiring
  // is read anew before each service acts on a pin.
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
      // Register 2 is v0, where a MIPS caller expects the result; the stub's return leaves it as
      // it is.
      WriteReg(2, static_cast<std::uint32_t>(call.result));
      break;
    default:
      Fail("called host table slot " + SlotName(slot) + " (" + Hex32(kFlashBase + slot) +
           "), which this host does not provide");
      return;
  }
  board_.RecordService(call);
  // The service's cost is added after its start time was recorded. blockStart_ moves along with
  // cycles_ so that CycleAt stays right for what remains of the current block.
  cycles_ += config_.serviceCycles;
  blockStart_ += config_.serviceCycles;
}

void Machine::OnException(std::uint32_t number) {
  // The emulator's exception numbers for MIPS.
  const char* name = "";
  switch (number) {
    case 12: name = " (address error on load or fetch)"; break;
    case 13: name = " (address error on store)"; break;
    case 16: name = " (breakpoint)"; break;
    case 17: name = " (syscall)"; break;
    case 18: name = " (break)"; break;
    case 19: name = " (coprocessor unusable)"; break;
    case 20: name = " (reserved instruction)"; break;
    case 21: name = " (integer overflow)"; break;
    case 22: name = " (trap)"; break;
    default: break;
  }
  // blockAddress_ is where the running block began, so the instruction at fault lies at or after
  // the address shown.
  Fail("CPU exception " + std::to_string(number) + name + " in the code block entered at " + Hex32(blockAddress_));
}

std::string Machine::WhereExecutionWent(std::uint64_t address) const {
  // Dropping the top three bits removes the segment, so 0x9D000400 and 0xBD000400 both become
  // 0x1D000400 and compare alike.
  const std::uint64_t physical = address & 0x1FFFFFFF;
  std::string where = places_.size() == 1 ? "outside the loaded block" : "outside the loaded blocks";
  if (address == kCpuClockAddress || address == kOptionsAddress) {
    where = "into host data (a table slot that holds a variable's address, not a service)";
  } else if (physical >= (kFlashBase & 0x1FFFFFFF) && physical < (kFlashBase & 0x1FFFFFFF) + kFlashSize) {
    where = "into program flash outside the loaded block (a call to a function this block does not hold?)";
  }
  return "execution went to " + Hex32(address) + ", " + where;
}

// Returning false tells Unicorn that the access was not repaired, which ends the emulation with an
// error. So the text is only stored here, without asking for a stop as Fail does.
bool Machine::OnBadMemory(int type, std::uint64_t address, int size) {
  // A bad fetch means that a jump went astray, so the message says where execution went instead of
  // describing a memory access.
  if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
    if (!failed_) {
      failed_ = true;
      error_ = WhereExecutionWent(address);
    }
    return false;
  }
  const char* what = "access to";
  switch (type) {
    case UC_MEM_READ_UNMAPPED: what = "read from unmapped"; break;
    case UC_MEM_WRITE_UNMAPPED: what = "write to unmapped"; break;
    case UC_MEM_FETCH_UNMAPPED: what = "fetch from unmapped"; break;
    case UC_MEM_WRITE_PROT: what = "write to read-only"; break;
    case UC_MEM_READ_PROT: what = "read from protected"; break;
    case UC_MEM_FETCH_PROT: what = "fetch from non-executable"; break;
    default: break;
  }
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  if (!failed_) {
    failed_ = true;
    error_ = std::string(what) + " address " + Hex32(address) + " (" + std::to_string(size) + " bytes) near " + Hex32(pc);
  }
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

// Runs one function to its return. Registers start afresh for every call, but RAM, the clock and
// the board's state carry over from the calls before.
CallResult Machine::Call(std::uint32_t address, const std::vector<CallArg>& args) {
  CallResult r;
  board_.MarkCallStart();
  // The present sizes of the logs are noted so that the entries belonging to this call can be told
  // from earlier ones.
  r.firstService = board_.Services().size();
  r.firstEvent = board_.Monitor().Events().size();
  r.firstViolation = board_.Monitor().Violations().size();
  r.firstNote = board_.Notes().size();
  r.startPs = NowPs();
  if (args.size() > 4) {
    r.error = "at most four arguments go in registers";
    return r;
  }
  for (int reg = 1; reg < 32; ++reg) WriteReg(reg, 0);
  std::uint32_t zero = 0;
  uc_reg_write(uc_, UC_MIPS_REG_HI, &zero);
  uc_reg_write(uc_, UC_MIPS_REG_LO, &zero);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A BASIC integer is passed by reference: the value goes into an 8-byte slot and the register
    // gets the slot's address. The second argument, for example, lies at kArgumentsAddress + 8
    // with its address in register 5.
    if (args[i].basicInteger) {
      const std::uint32_t slot = kArgumentsAddress + static_cast<std::uint32_t>(i * 8);
      uc_mem_write(uc_, slot, &args[i].value, 8);
      WriteReg(4 + static_cast<int>(i), slot);
    } else {
      WriteReg(4 + static_cast<int>(i), static_cast<std::uint32_t>(args[i].value));
    }
  }
  WriteReg(29, kStackTop - 32);  // room for the callee's argument save area
  // The function's final "jr ra" leads to the address at which uc_emu_start is told to stop.
  WriteReg(31, kTrapAddress);
  // Register 25 is t9, which position-independent MIPS code expects to hold the address of the
  // function being entered.
  WriteReg(25, address);

  failed_ = false;
  error_.clear();
  // An address in no block falls back to the first block, against which OnBlock then checks it.
  callBlock_ = BlockAt(address).value_or(0);
  callStartCycles_ = cycles_;
  callLimitCycles_ = PsToCycles(config_.timeLimitPs, hz_);
  const std::uint64_t instructionsBefore = instructions_;
  // The two zeros switch off Unicorn's own limits on time and instruction count; OnBlock enforces
  // the limit in simulated time.
  uc_err e = uc_emu_start(uc_, address, kTrapAddress, 0, 0);
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  r.instructions = instructions_ - instructionsBefore;
  r.endPs = NowPs();
  // failed_ is looked at first because a stop asked for by Fail may return UC_ERR_OK, and because
  // the hook's text says more than Unicorn's error code.
  if (failed_) {
    r.error = error_;
  } else if (e != UC_ERR_OK) {
    r.error = std::string("emulation stopped at ") + Hex32(pc) + ": " + uc_strerror(e);
  } else if (pc != kTrapAddress) {
    r.error = "emulation stopped at " + Hex32(pc) + " before the function returned";
  }
  r.v0 = ReadReg(2);
  r.v1 = ReadReg(3);
  // Integers passed by reference are read back, as the function may have changed them; others
  // return as they were given. The results therefore line up with args.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::int64_t v = args[i].value;
    if (args[i].basicInteger) uc_mem_read(uc_, kArgumentsAddress + static_cast<std::uint32_t>(i * 8), &v, 8);
    r.integers.push_back(v);
  }
  r.busLeftBusy = board_.EndOfCall(r.endPs);
  r.ok = r.error.empty();
  return r;
}

}  // namespace cfsim

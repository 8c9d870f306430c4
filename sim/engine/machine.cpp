#include "engine/machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "engine/address_space.h"
#include "engine/call_target.h"
#include "engine/sim_time.h"
#include "engine/unicorn_registers.h"
#include "mips/decoder.h"

namespace cfsim {
namespace {

constexpr std::uint32_t kUnsetResultMark = 0xBADC0FFE;

}  // namespace

Machine::Machine(BlockLayout layout, const MachineConfig& config)
    : layout_(std::move(layout)), config_(config), board_(config.device), clock_(config.cpuHz) {
  board_.SetRecordLimit(config.maxRecords);
}

Machine::~Machine() {
  if (uc_ != nullptr) uc_close(uc_);
}

SimResult<std::unique_ptr<Machine>> Machine::Create(const std::vector<ListingBlock>& blocks,
                                                    const MachineConfig& config) {
  if (config.cpuHz == 0) return Failure("the CPU clock must be above 0 Hz");
  SimResult<BlockLayout> layout = BlockLayout::Place(blocks, config.loadAddress, config.blockOffsets);
  if (!layout) return cfconv::Unexpected(std::move(layout.error()));
  std::unique_ptr<Machine> m(new Machine(std::move(*layout), config));
  if (SimResult<> made = m->Init(); !made) return cfconv::Unexpected(std::move(made.error()));
  return m;
}

SimResult<std::unique_ptr<Machine>> Machine::Create(const ListingBlock& block, const MachineConfig& config) {
  return Create(std::vector<ListingBlock>{block}, config);
}

SimResult<> Machine::Init() {
  LoadMemory();
  InitTimerLoopView();
  return OpenEngine();
}

// A new emulator over the machine's memory: open, map, hook.
SimResult<> Machine::OpenEngine() {
  if (uc_ != nullptr) uc_close(uc_);
  uc_ = nullptr;
  if (SimResult<> room = CheckRoomForEmulator(); !room) return room;
  uc_err e = uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_);
  if (e != UC_ERR_OK) {
    uc_ = nullptr;
    return Failure(std::string("cannot start the emulator: ") + uc_strerror(e));
  }
  instrumented_ = false;
  breakHooks_.clear();
  WantInstrumentation();
#ifdef uc_ctl_set_tcg_buffer_size
  // A translation buffer for a CFunction's few hundred KiB of code, not Unicorn's default.
  uc_ctl_set_tcg_buffer_size(uc_, static_cast<std::uint32_t>(TranslationBufferBytes()));
#endif
  if (SimResult<> mapped = MapMemory(); !mapped) return mapped;
  return InstallHooks();
}

SimResult<std::uint32_t> Machine::FunctionAddress(std::string_view name) const {
  SimResult<CallTarget> target = FindCallTarget(layout_.Blocks(), layout_.Places(), name);
  if (!target) return cfconv::Unexpected(std::move(target.error()));
  return target->address;
}

std::int8_t Machine::OptionByte(std::uint32_t offset) const {
  if (offset >= kOptionsSize) return 0;
  return static_cast<std::int8_t>(ram_[kOptionsAddress - kRamBase + offset]);
}

void Machine::SetOptionByte(std::uint32_t offset, std::int8_t value) {
  if (offset < kOptionsSize) ram_[kOptionsAddress - kRamBase + offset] = static_cast<std::uint8_t>(value);
}

void Machine::SetOptionBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && offset + i < kOptionsSize; ++i)
    ram_[kOptionsAddress - kRamBase + offset + i] = bytes[i];
}

std::uint32_t Machine::ReadReg(int reg) const {
  std::uint32_t v = 0;
  uc_reg_read(uc_, kUnicornGpr[reg], &v);
  return v;
}

void Machine::WriteReg(int reg, std::uint32_t value) {
  if (reg != 0) uc_reg_write(uc_, kUnicornGpr[reg], &value);
}

std::uint32_t Machine::EffectiveAddress(const mips::Instruction& ins) const {
  return ReadReg(ins.memory->base) + static_cast<std::uint32_t>(ins.memory->offset);
}

FaultCpu Machine::CpuAtFault() const {
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  return FaultCpu{[this](int reg) { return ReadReg(reg); }, pc, clock_.BlockAddress(), clock_.BlockSize()};
}

void Machine::Fail(std::string text, std::optional<std::uint32_t> at, FaultKind kind) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(text);
    errorLine_ = at ? LineOf(*at) : 0;
    errorAt_ = at;
    // The block was charged whole when it began; a call that ends at one of its words ran it
    // and the words before it only.
    if (at) {
      const std::uint64_t unrun = clock_.TakeBackAfter(*at);
      if (observer_ != nullptr && unrun > 0) observer_->BlockCut(*at + 4, static_cast<std::uint32_t>(unrun));
    }
    // The debugger sees the machine as the fault left it, before the call ends.
    if (debugger_ != nullptr && kind != FaultKind::Stopped) {
      std::uint32_t pc = 0;
      if (!at) uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
      debugger_->Faulted(*this, kind, at.value_or(pc), error_);
    }
  }
  uc_emu_stop(uc_);
}

CallResult Machine::Call(std::string_view function, const std::vector<CallArg>& args) {
  SimResult<std::uint32_t> address = FunctionAddress(function);
  if (!address) {
    CallResult r;
    r.fault = address.error();
    return r;
  }
  return Call(*address, args);
}

// A call: the machine made ready (the board's records marked, the arguments placed, the CPU
// set up as BASIC leaves it), the code run until it returns or fails, and what it did read back.
CallResult Machine::Call(std::uint32_t address, const std::vector<CallArg>& args, bool basic) {
  CallResult r;
  SimResult<ArgumentLayout> layout = BeginCall(args, r);
  if (!layout) {
    r.fault = std::move(layout.error());
    return r;
  }
  for (const CallArg& a : args) basic = basic || a.basicInteger;
  SetUpCpu(address, args, *layout, basic);
  ResetCallState(address);
  r.fault = RunCall(address);
  r.instructions = clock_.CallInstructions();
  r.emulatedInstructions = clock_.CallInstructionsRun();
  r.ranOut = ranOut_;
  r.endPs = NowPs();
  FlushPinWarnings();
  r.warnings = std::move(warnings_);
  ReadResult(r, address, basic);
  const auto after = std::span<const std::uint8_t>(ram_).subspan(kArgumentsAddress - kRamBase, layout->bytes.size());
  r.arguments = ReadBackArguments(args, *layout, after, kArgumentsAddress, config_.floatFormat);
  guard_.SawStackPointer(ReadReg(29));
  r.stackBytes = guard_.StackDepth();
  r.busLeftBusy = board_.EndOfCall(r.endPs);
  r.leftOut = board_.RecordsLeftOut();
  // A call that stopped part-way may leave the emulated CPU inside a branch (an exception in a
  // delay slot keeps the pending jump for the next start): the next call gets a fresh one over
  // the same memory.
  if (!r.Returned()) {
    if (SimResult<> reopened = OpenEngine(); !reopened) engineError_ = reopened.error();
  }
  return r;
}

// The board's records marked where the call's begin, every register 0 and the arguments in RAM
// and in the memory guard; the arguments' layout, or why the call cannot be made.
SimResult<ArgumentLayout> Machine::BeginCall(const std::vector<CallArg>& args, CallResult& r) {
  if (engineError_) return cfconv::Unexpected(*engineError_);
  // Devices put on the board since the last call get their pages of the memory map.
  if (SimResult<> mapped = MapDevices(); !mapped) return cfconv::Unexpected(std::move(mapped.error()));
  board_.MarkCallStart();
  r.firstService = board_.Services().size();
  r.firstEvent = board_.Monitor().Events().size();
  r.firstViolation = board_.Monitor().Violations().size();
  r.firstNote = board_.Notes().size();
  r.startPs = NowPs();
  if (args.size() > kMaxCallArguments)
    return cfconv::Unexpected(SimError{"a call takes at most " + std::to_string(kMaxCallArguments) + " arguments"});
  ZeroRegisters();
  SimResult<ArgumentLayout> layout = LayOutArguments(args, config_.floatFormat, kArgumentsAddress);
  if (!layout) return layout;
  // Straight into the RAM buffer: its first page answers the emulator through the memory guard.
  if (layout->bytes.size() > guard_.StackLow() - kArgumentsAddress) {
    return cfconv::Unexpected(SimError{"the arguments take " + std::to_string(layout->bytes.size()) +
                                       " bytes, more than RAM holds below the stack"});
  }
  if (!layout->bytes.empty()) std::memcpy(&ram_[kArgumentsAddress - kRamBase], layout->bytes.data(), layout->bytes.size());
  std::vector<GuardedArgument> guarded;
  for (std::size_t i = 0; i < layout->buffers.size(); ++i) {
    const std::optional<ArgumentBuffer>& buffer = layout->buffers[i];
    if (!buffer) continue;
    const BasicType type = args[i].basicValue ? args[i].basicValue->type : BasicType::Integer;
    guarded.push_back(GuardedArgument{AddressRange{Physical(buffer->address), buffer->size}, i, type});
  }
  guard_.StartCall(std::move(guarded));
  return layout;
}

// Every register 0, in one go: one write each costs more than a short function.
void Machine::ZeroRegisters() {
  int ids[33];
  std::uint32_t zeros[33] = {};
  void* values[33];
  for (int reg = 1; reg < 32; ++reg) ids[reg - 1] = kUnicornGpr[reg];
  ids[31] = UC_MIPS_REG_HI;
  ids[32] = UC_MIPS_REG_LO;
  for (int i = 0; i < 33; ++i) values[i] = &zeros[i];
  uc_reg_write_batch(uc_, ids, values, 33);
}

// The CPU as BASIC calls a CFunction at address: the arguments in a0-a3 and on the stack, the
// stack pointer, the return into the trap, and the chip's Status.
void Machine::SetUpCpu(std::uint32_t address, const std::vector<CallArg>& args, const ArgumentLayout& layout, bool basic) {
  // a0-a3 hold the first four; the others lie on the stack above the save area of those four,
  // as the o32 calling convention puts them. The slots of the arguments not given hold 0.
  std::uint8_t* above = &ram_[kFirstStackPointer - kRamBase];
  std::memset(above, 0, kCallSaveArea);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i < kRegisterArguments) {
      WriteReg(4 + static_cast<int>(i), layout.registers[i]);
    } else {
      std::memcpy(above + kRegisterArguments * 4 + (i - kRegisterArguments) * 4, &layout.registers[i], 4);
    }
  }
  // A mark in v1 that no code is likely to write: still there at the end, v1 was never set.
  if (basic) WriteReg(3, kUnsetResultMark);
  WriteReg(29, kFirstStackPointer);
  WriteReg(31, kTrapAddress);
  {  // Status with ERL and EXL clear, as the interpreter runs: the user segment goes through the
     // TLB, which holds nothing, so an access there faults instead of reaching physical memory.
     // CU1 clear: the chip has no FPU, so a floating-point word raises Coprocessor Unusable.
    std::uint32_t status = 0;
    uc_reg_read(uc_, UC_MIPS_REG_CP0_STATUS, &status);
    status &= ~(0x6u | 1u << 29);
    uc_reg_write(uc_, UC_MIPS_REG_CP0_STATUS, &status);
  }
  WriteReg(25, address);
}

// What the running call keeps, fresh for a call into address.
void Machine::ResetCallState(std::uint32_t address) {
  warnings_.clear();
  warnedAt_.clear();
  pendingLatWrites_.clear();
  digitalReadsSeen_.clear();
  board_.ClearPinFindings();
  failed_ = false;
  ranOut_ = false;
  // Every call starts the search for skippable waits afresh, whatever the calls before it did.
  for (CountSite& site : countSites_) site.backoff = site.pause = 0;
  countResult_ = {};
  error_.clear();
  errorAt_.reset();
  callBlock_ = BlockAt(address).value_or(0);
  loopView_.code = layout_.Blocks()[callBlock_].words.data();
  loopView_.codeAddress = layout_.Places()[callBlock_].start;
  loopView_.codeWords = layout_.Blocks()[callBlock_].words.size();
  clock_.StartCall(config_.timeLimitPs);
  startPc_ = address;
}

// Runs the call from address to its return into the trap; why it did not return, if it did not.
std::optional<SimError> Machine::RunCall(std::uint32_t address) {
  if (debugger_ != nullptr) debugger_->CallStarting(*this, address);
  if (observer_ != nullptr) observer_->CallStarted(address);
  uc_err e = UC_ERR_OK;
  running_ = true;
  // A debugger may stop the emulator to have it start again elsewhere or with other hooks.
  for (std::uint32_t start = startPc_; !failed_;) {
    ApplyInstrumentation();
    e = uc_emu_start(uc_, start, kTrapAddress, 0, 0);
    if (!restartPending_ || failed_ || e != UC_ERR_OK) break;
    restartPending_ = false;
    start = restartPc_;
  }
  restartPending_ = false;
  running_ = false;
  FinishRun();
  if (observer_ != nullptr) observer_->CallEnded();
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_MIPS_REG_PC, &pc);
  if (debugger_ != nullptr && !failed_ && e == UC_ERR_OK && pc == kTrapAddress) debugger_->Returned(*this);
  if (failed_) return SimError{error_, SimError::Kind::Failure, errorLine_, errorAt_};
  if (e != UC_ERR_OK) return SimError{std::string("emulation stopped at ") + Hex32(pc) + ": " + uc_strerror(e)};
  if (pc != kTrapAddress) return SimError{"emulation stopped at " + Hex32(pc) + " before the function returned"};
  return std::nullopt;
}

// The result in v1:v0; a BASIC call whose code never set v1 gets 0 there and a warning.
void Machine::ReadResult(CallResult& r, std::uint32_t address, bool basic) {
  r.v0 = ReadReg(2);
  r.v1 = ReadReg(3);
  if (!basic || r.v1 != kUnsetResultMark) return;
  // The result is reported as cfsim always had it, v1 0, and the warning says what BASIC gets.
  r.v1 = 0;
  if (!r.Returned()) return;
  std::string text =
      "the result's upper 32 bits were never set: a CFunction called from BASIC returns long long (v1 holds "
      "whatever it held before the call)";
  if (std::optional<CodePlace> place = CodePlaceAt(address); place && !place->text.empty()) text += ", " + place->text;
  r.warnings.push_back(CallWarning{r.endPs, std::move(text), address});
}

}  // namespace cfsim

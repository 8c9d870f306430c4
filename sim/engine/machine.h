// The blocks of a CFunction listing loaded into an emulated PIC32 (MIPS32r2, little-endian) with
// the host's call table, its pin services, the core timer and the board with its devices.
// The machine wires parts that are types of their own, each tested alone: the block layout
// (block_layout.h, where the blocks lie and what lies at an address), the fault texts
// (fault_text.h, what a failed call says), the clock (machine_clock.h, cycles, time and a call's
// time limit) and the memory guard (memory_guard.h, the RAM a call may use). Its own work is
// spread over a few files: machine.cpp (set-up and calls), memory_map.cpp (what is where),
// hooks.cpp (what the emulator calls back) and machine_time.cpp (limits and skipped waits).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/board.h"
#include "engine/basic_value.h"
#include "engine/block_layout.h"
#include "engine/call_arguments.h"
#include "engine/code_place.h"
#include "engine/debugger.h"
#include "engine/fault_text.h"
#include "engine/machine_clock.h"
#include "engine/memory_guard.h"
#include "engine/execution_observer.h"
#include "engine/memory_map.h"
#include "engine/timer_wait.h"
#include "listing/listing_reader.h"
#include "sim_error.h"

struct uc_struct;  // the emulator's engine
namespace mips {
struct Instruction;
}

namespace cfsim {

struct MachineConfig {
  std::uint32_t loadAddress = kDefaultLoadAddress;  // of the first block; the others follow it
  std::uint32_t cpuHz = 40'000'000;
  std::uint32_t serviceCycles = 50;                 // cost of one host service call
  std::uint64_t timeLimitPs = 200 * 1'000'000'000'000ULL;  // per call
  // Instructions a call may run (a skipped wait's turns are time, not work): enough for any
  // real CFunction, and a runaway call fails within seconds.
  std::uint64_t maxInstructions = 100'000'000;  // per call
  std::size_t maxRecords = 100'000;  // per call and kind (host calls, edges, bus events, ...)
  // Waits on the core timer jump to the turn at which they end; false runs every instruction.
  bool skipWaits = true;
  // How BASIC's FLOATs lie in RAM: doubles, as the MX470's current firmware keeps them, or floats.
  FloatFormat floatFormat = FloatFormat::Double;
  DeviceSettings device;
  // The memory guard: RAM a call may store to besides its stack, its BASIC arguments and the
  // host's records (physical ranges, --allow-ram), and the depth its stack may reach.
  std::vector<AddressRange> allowedRam;
  std::uint32_t stackBytes = kDefaultStackBytes;
  // Where each block starts, counted from the load address, when an image lays the blocks out
  // (a Join listing's functions where the image has them); empty: each after the one before.
  std::vector<std::uint32_t> blockOffsets;
  // The C places of loaded addresses, when an image's records give them (cfsim --elf).
  CodePlaceLookup codePlace;
};

// Something a call did that BASIC would not notice but that is wrong (a read of the
// interpreter's memory, a result whose upper half was never set).
struct CallWarning {
  std::uint64_t timePs = 0;
  std::string text;
  std::optional<std::uint32_t> instruction = std::nullopt;  // the one it is about, when it names one
  std::optional<CodePlace> place = std::nullopt;  // the C place it is about, when not an instruction's
};

// What a call did. A call that did not return (a fault, a limit, execution gone astray) says
// why in fault; what it did until then is kept as well.
struct CallResult {
  std::optional<SimError> fault;
  bool Returned() const { return !fault; }
  std::uint32_t v0 = 0;
  std::uint32_t v1 = 0;
  std::vector<BasicValue> arguments;   // every argument as the call left it
  std::uint64_t startPs = 0;
  std::uint64_t endPs = 0;
  std::uint64_t instructions = 0;          // as the chip would run them
  std::uint64_t emulatedInstructions = 0;  // of them, those the emulator ran (not in skipped waits)
  // The call would not have ended by itself: a limit ended it, or a wait that nothing on the
  // board will ever end.
  bool ranOut = false;
  // Where this call's records begin in the board's lists.
  std::size_t firstService = 0;
  std::size_t firstEvent = 0;
  std::size_t firstViolation = 0;
  std::size_t firstNote = 0;
  std::vector<BusViolation> busLeftBusy;
  Board::LeftOut leftOut;  // records beyond the limit of a call, counted only
  std::uint32_t stackBytes = 0;  // the deepest the stack went below the call's first stack pointer
  std::vector<CallWarning> warnings;
  std::int64_t Result64() const { return static_cast<std::int64_t>((std::uint64_t{v1} << 32) | v0); }
};

class Machine {
 public:
  // Loads every block, the first at the load address and each next one after the one before it,
  // past a gap of erased flash.
  static SimResult<std::unique_ptr<Machine>> Create(const std::vector<ListingBlock>& blocks,
                                                    const MachineConfig& config);
  static SimResult<std::unique_ptr<Machine>> Create(const ListingBlock& block, const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Where a call's name leads (see FindCallTarget): a block's entry for the block's name, a
  // function of one block for BLOCK.FUNCTION, else a function a block's comment lines name.
  SimResult<std::uint32_t> FunctionAddress(std::string_view name) const;
  // Where the blocks lie and what lies at an address (see BlockLayout).
  const BlockLayout& Layout() const { return layout_; }
  std::uint32_t EntryAddress() const { return layout_.Places().front().entry; }  // of the first block
  const std::vector<ListingBlock>& Blocks() const { return layout_.Blocks(); }
  const BlockPlace& Place(std::size_t block) const { return layout_.Places()[block]; }
  std::span<const BlockPlace> Places() const { return layout_.Places(); }
  std::optional<std::size_t> BlockAt(std::uint64_t address) const { return layout_.BlockAt(address); }
  bool IsBlockEntry(std::uint32_t address) const { return layout_.IsBlockEntry(address); }

  // basic: called as BASIC calls a CFunction, for a 64-bit result in v1:v0 (also when an
  // argument is a BASIC integer); such a call whose code never writes v1 gets a warning.
  CallResult Call(std::uint32_t address, const std::vector<CallArg>& args, bool basic = false);
  CallResult Call(std::string_view function, const std::vector<CallArg>& args);

  // The C place of a loaded address, when the image's records give one.
  std::optional<CodePlace> CodePlaceAt(std::uint32_t address) const { return faults_.CodePlaceAt(address); }

  std::uint32_t CpuClock() const { return clock_.Hz(); }
  std::int8_t OptionByte(std::uint32_t offset) const;
  void SetOptionByte(std::uint32_t offset, std::int8_t value);
  // Bytes of the option record from offset on; what lies past its 64 bytes is not written.
  void SetOptionBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);

  Board& GetBoard() { return board_; }
  const Board& GetBoard() const { return board_; }
  const MachineClock& Clock() const { return clock_; }
  std::uint64_t NowPs() const { return clock_.NowPs(); }
  std::uint64_t Cycles() const { return clock_.Cycles(); }
  std::uint64_t Instructions() const { return clock_.Instructions(); }
  const MachineConfig& Config() const { return config_; }
  std::size_t CountAccessCount() const { return countSites_.size(); }
  // Instructions that core-timer waits jumped over instead of running them.
  std::uint64_t SkippedInstructions() const { return clock_.SkippedInstructions(); }

  // The observer hears of every word the machine charges to a call (a profile, a coverage
  // count); nullptr for none.
  void AttachObserver(ExecutionObserver* observer) { observer_ = observer; }

  // Debugging (debug_access.cpp). The debugger hears of every call's start, fault and return,
  // and is asked now and then whether to stop; nullptr for none.
  void AttachDebugger(Debugger* debugger) { debugger_ = debugger; }
  // Whether the debugger hears of every instruction before it runs (watchpoints, single steps),
  // and the instructions it hears of besides (breakpoints: physical addresses). The code runs
  // at full speed between them; a change takes effect at the next instruction that can be
  // restarted cleanly (none in a delay slot).
  void StopAtEveryInstruction(bool on);
  void StopAt(const std::vector<std::uint32_t>& breakpoints);
  // A register as a paused call has it: 0-31 the general ones, or a CpuRegister. The pc is
  // the debugger's to know (where it was told the call stands).
  std::uint32_t ReadCpu(int reg) const;
  void WriteCpu(int reg, std::uint32_t value);
  // Execution goes on at address instead of the instruction the call is paused before.
  void ResumeAt(std::uint32_t address);
  // Memory as the code sees it, the listing's words where the loader put others, and the port
  // registers without the effects of an access; false where the chip has no memory (nothing
  // is written then). Writes to the port registers act as the code's would, at time t.
  bool ReadMemory(std::uint32_t address, std::span<std::uint8_t> out) const;
  bool WriteMemory(std::uint64_t t, std::uint32_t address, std::span<const std::uint8_t> bytes);
  // The simulated time at which the instruction at pc runs, when the call is paused before it.
  std::uint64_t TimeBeforePs(std::uint32_t pc) const;
  // Ends the running call with text, as a fault would, without telling the debugger.
  void EndCall(std::string text);

  // A page of the memory map whose accesses go to the board's devices: the user data of its
  // hooks.
  struct DevicePage {
    Machine* machine;
    std::uint32_t physical;
  };
  // Hook entry points (called from the emulator's callbacks).
  void OnBlock(std::uint64_t address, std::uint32_t size);
  void OnCountAccess(std::uint64_t address);
  void OnStopSite(std::uint64_t address);
  void OnException(std::uint32_t number);
  std::uint64_t OnTableRead(std::uint32_t offset, unsigned size);
  void OnTableWrite(std::uint32_t offset);
  bool OnBadMemory(int type, std::uint64_t address, int size);
  std::uint64_t OnDeviceRead(std::uint32_t physical, unsigned size);
  void OnDeviceWrite(std::uint32_t physical, unsigned size, std::uint32_t value);
  // RAM outside the stack and the pages the code may always use (memory_guard.cpp).
  std::uint64_t OnRamRead(std::uint32_t physical, unsigned size);
  void OnRamWrite(std::uint32_t physical, unsigned size, std::uint32_t value);
  void OnStackChange(std::uint64_t address);
  void OnInstruction(std::uint64_t address);  // only while the debugger asks for every one
  void OnBreakpoint(std::uint64_t address);   // an instruction the debugger asked for

 private:
  struct CountSite {
    std::uint32_t address;
    bool write;
    int reg;
    std::uint32_t backoff = 0;  // reads to let pass before the next try at a skip
    std::uint32_t pause = 0;
    bool asNop = false;  // a read with a NOP in its place in memory: code (CodeWords), or since it ran
  };
  // The result of a read of Count whose own word runs after its hook and writes the emulator's
  // Count (0): put into its register once the word has run, at the next block.
  struct CountResult {
    bool pending = false;
    int reg = 0;
    std::uint32_t value = 0;
  };
  Machine(BlockLayout layout, const MachineConfig& config);
  void LoadMemory();
  // What faults say (FaultText), about the running call's CPU.
  FaultCpu CpuAtFault() const;
  std::optional<std::uint32_t> JumpEnding(std::uint64_t blockAddress, std::uint32_t blockSize) const {
    return faults_.JumpEnding(blockAddress, blockSize);
  }
  std::string ExecutionLeftText(std::uint64_t address, std::optional<std::uint32_t> jump) const {
    return faults_.ExecutionLeftText(callBlock_, address, jump);
  }
  std::string InstructionAt(std::uint32_t address) const { return faults_.InstructionAt(address); }
  std::uint32_t FaultingInstruction(const std::function<bool(const mips::Instruction&)>& matches) const {
    return faults_.FaultingInstruction(CpuAtFault(), matches);
  }
  static std::string MemoryFault(const mips::Instruction& ins, std::uint32_t address, bool store) {
    return FaultText::MemoryFault(ins, address, store);
  }
  std::string ExceptionText(std::uint32_t number, std::uint32_t* at) const {
    return faults_.ExceptionText(number, CpuAtFault(), at);
  }
  // The listing's word at an address (BlockLayout::LoadedWord).
  std::uint32_t OriginalWord(std::uint32_t address) const { return layout_.LoadedWord(address); }
  SimResult<> Init();
  // A call's steps (machine.cpp).
  SimResult<ArgumentLayout> BeginCall(const std::vector<CallArg>& args, CallResult& r);
  void ZeroRegisters();
  void SetUpCpu(std::uint32_t address, const std::vector<CallArg>& args, const ArgumentLayout& layout, bool basic);
  void ResetCallState(std::uint32_t address);
  std::optional<SimError> RunCall(std::uint32_t address);
  void ReadResult(CallResult& r, std::uint32_t address, bool basic);
  SimResult<> OpenEngine();
  SimResult<> MapMemory();
  SimResult<> MapDevices();
  SimResult<> InstallHooks();
  void InitTimerLoopView();
  std::uint64_t CycleAt(std::uint64_t address) const { return clock_.CycleAt(address); }
  std::uint64_t PsAt(std::uint64_t cycle) const { return clock_.PsAt(cycle); }
  // Ends the call with text; at is the instruction it is about, whose listing line the error names.
  void Fail(std::string text, std::optional<std::uint32_t> at = std::nullopt, FaultKind kind = FaultKind::Access);
  std::size_t LineOf(std::uint32_t address) const { return layout_.LineOf(address); }
  void OnService(std::uint64_t address);
  bool CheckLimits(std::uint64_t address);
  void TrySkip(CountSite& site);
  void SettleCountRead();
  void FinishRun();
  // Pins used wrongly (pin_checks.cpp).
  void TakePinFindings(std::uint32_t at);
  void CheckDigitalRead(std::uint32_t at, std::uint32_t physical, unsigned size, std::uint32_t value);
  void FlushPinWarnings();
  struct PendingLatWrite {
    PortPin pin;
    std::uint32_t instruction;
    std::uint64_t timePs;
    std::string text;
  };
  struct DigitalReadSeen {
    std::uint32_t instruction;
    std::uint32_t analog;
    bool operator==(const DigitalReadSeen&) const = default;
  };
  std::vector<PendingLatWrite> pendingLatWrites_;  // of the running call
  std::vector<DigitalReadSeen> digitalReadsSeen_;
  static constexpr std::size_t kWarningsPerCall = 100;
  // Polls (poll_wait.cpp).
  struct PollSite {
    std::uint32_t key;  // the reading instruction, or the return address of a service call
    std::uint32_t backoff = 0;
    std::uint32_t pause = 0;
  };
  PollSite& PollSiteFor(std::uint32_t key);
  void TryPoll(std::uint32_t site, std::uint32_t key, std::uint32_t instruction, std::uint64_t readCycle);
  std::string WaitedFor(std::uint32_t site, const InputRead& in) const;
  bool CanRepeatInput(const InputRead& in) const;
  void RepeatInput(const InputRead& in, std::uint64_t times, std::uint64_t lastPs);
  std::uint64_t ReadsBeforeEvent(std::uint64_t first, std::uint64_t period, std::uint64_t limit) const;
  std::uint32_t ReadReg(int reg) const;
  void WriteReg(int reg, std::uint32_t value);
  bool InBlock(std::uint64_t address) const;
  std::uint32_t EffectiveAddress(const mips::Instruction& ins) const;
  std::uint32_t AccessingInstruction(bool store, std::uint32_t physical);
  bool ReachesTableFreely() const;
  // The memory guard (memory_guard.cpp).
  SimResult<> MapRam();
  std::string RamAccessText(bool store, std::uint32_t physical);
  void Warn(std::uint32_t instruction, std::string text);
  bool ReadData(std::uint32_t address, int size, std::uint32_t* value) const;
  // The debugger's seams (debug_access.cpp): the hook on every instruction put in or taken out
  // before the emulator starts, and a stop of the emulator so that it starts again at an address.
  void ApplyInstrumentation();
  void WantInstrumentation();
  bool PollDebugger(std::uint64_t blockAddress);
  bool Restartable(std::uint32_t pc) const;
  void RestartAt(std::uint32_t pc, std::uint32_t from);
  void TellDebugger(std::uint32_t pc);
  bool SkipAfterRestart(std::uint32_t pc);
  bool ReadByte(std::uint32_t address, std::uint8_t* byte) const;

  BlockLayout layout_;
  std::size_t callBlock_ = 0;  // the block the running call was made into
  MachineConfig config_;
  Board board_;
  ::uc_struct* uc_ = nullptr;
  std::vector<std::uint8_t> ram_;  // the emulator's RAM and flash live in these
  std::vector<std::uint8_t> flash_;
  std::vector<CountSite> countSites_;
  std::vector<std::uint32_t> guardSites_;  // words the emulator must not run, in address order
  FaultText faults_{layout_, config_.codePlace, guardSites_};
  std::vector<std::uint32_t> stopSites_;   // of them, those a hook stops before they run
  // jr and jalr words with a COP1 branch in their delay slot, which the emulation ends before
  std::vector<std::uint32_t> untranslatable_;
  CountResult countResult_;
  std::vector<std::uint32_t> stackSites_;  // words that write the stack pointer, in address order
  MemoryGuard guard_{config_.allowedRam, config_.stackBytes};
  std::vector<CallWarning> warnings_;      // of the running call
  std::vector<std::uint32_t> warnedAt_;    // the instructions warned about in the running call
  bool tableChecked_ = false;             // the table's page answers through hooks
  std::deque<DevicePage> devicePages_;    // mapped, in the order the devices came
  std::deque<DevicePage> ramPages_;       // the pages of RAM that answer through hooks
  std::size_t devicesMapped_ = 0;         // the board's devices whose ranges are mapped
  TimerLoopView loopView_;
  TimerLoop loop_;  // the last wait analysed
  std::vector<PollSite> pollSites_;

  MachineClock clock_;
  std::uint32_t accessFrom_ = 0;  // where the search for the next device access in the block begins

  bool ranOut_ = false;  // the running call was ended by a limit or an endless wait
  std::string error_;
  std::size_t errorLine_ = 0;
  std::optional<std::uint32_t> errorAt_;  // the instruction error_ is about
  std::optional<SimError> engineError_;  // the emulator could not be started again
  bool failed_ = false;

  ExecutionObserver* observer_ = nullptr;
  Debugger* debugger_ = nullptr;
  bool instrumentWanted_ = false;  // the debugger asks for every instruction
  std::vector<std::uint32_t> breakWanted_;  // and for these (where the blocks hold them)
  bool breakNeedsEvery_ = false;   // one of them cannot have a hook of its own
  bool instrumented_ = false;      // the emulator has the hook on every instruction
  std::size_t instructionHook_ = 0;
  std::vector<std::pair<std::uint32_t, std::size_t>> breakHooks_;  // the emulator's, by address
  bool hooksChanged_ = false;      // what the emulator has is not what the debugger asks for
  // After a restart before an instruction the debugger was already told of, the hooks there
  // are not heard again: until the next block.
  bool restartSkip_ = false;
  bool restartFresh_ = false;
  std::uint32_t restartSkipPc_ = 0;
  std::uint32_t pollCountdown_ = 1;  // blocks before the debugger is asked again
  bool running_ = false;             // inside the emulator
  bool restartPending_ = false;      // the emulator was stopped to start again at restartPc_
  std::uint32_t restartPc_ = 0;
  std::uint32_t pausedPc_ = 0;       // the instruction the debugger is told of, 0 when none
  std::uint32_t startPc_ = 0;        // where the call's first instruction is, until it runs
};

}  // namespace cfsim

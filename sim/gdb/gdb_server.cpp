/*
 * Lets gdb inspect and steer a call of the simulated machine. The machine's hooks decide whether
 * to stop; Stop then records where, sends the reason and enters Serve, which blocks the machine
 * inside the hook while packets go through Handle to their handlers. A handler that lets the call
 * go sets resumed_, Serve returns, and Rearm passes the current stepping, interrupt and stop point
 * state to the machine, so changes made while stopped take effect there. The pc, cause and bad
 * address are the server's own copies, valid for the current stop. A closed connection makes the
 * hooks do nothing.
 */
#include "gdb/gdb_server.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "engine/machine.h"
#include "engine/memory_map.h"
#include "gdb/monitor_commands.h"
#include "gdb/target_description.h"
#include "mips/decoder.h"

namespace cfsim::gdb {
namespace {

// Replies carry at most this many bytes of memory: 2 hex digits each within the packet size
// qSupported announces.
constexpr std::size_t kPacketSize = 0x4000;
// 8184 bytes become 16368 digits, which leaves 16 of the 16384 characters for the packet's frame.
constexpr std::size_t kMaxMemoryReply = (kPacketSize - 16) / 2;

std::string Hex2(unsigned v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02x", v & 0xFF);
  return buffer;
}

std::string Hex(std::uint64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(v));
  return buffer;
}

// A nonempty why must end with its own semicolon, such as "watch:a0000010;", since the thread
// field follows directly.
std::string StopReply(Signal signal, std::string_view why) {
  return "T" + Hex2(static_cast<unsigned>(signal)) + std::string(why) + "thread:1;";
}

// "ADDR,LENGTH" as hex numbers.
bool ParseRange(std::string_view text, std::uint64_t* address, std::uint64_t* length) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto a = ParseHexNumber(text.substr(0, comma));
  const auto n = ParseHexNumber(text.substr(comma + 1));
  if (!a || !n || *a > 0xFFFFFFFFull) return false;
  *address = *a;
  *length = *n;
  return true;
}

// gdb sends addresses of a 32-bit MIPS target sign-extended at times (0xffffffff9d000000).
std::optional<std::uint32_t> TargetAddress(std::uint64_t a) {
  if (a <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(a);
  // The upper half must be a true sign extension: 0xffffffff9d000000 gives 0x9d000000, but
  // 0xffffffff10000000 is refused because bit 31 is clear.
  if ((a >> 32) == 0xFFFFFFFFull && (a & 0x80000000ull) != 0) return static_cast<std::uint32_t>(a);
  return std::nullopt;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void Announce(const std::string& where) {
  std::cerr << "cfsim: waiting for gdb on " << where << " (target remote " << where << ")" << std::endl;
}

}  // namespace

SimResult<std::unique_ptr<GdbServer>> GdbServer::WaitForDebugger(const Endpoint& endpoint, Machine& machine,
                                                                  std::int64_t codeOffset) {
  SimResult<Connection> connection = Connection::Accept(endpoint, Announce);
  if (!connection) return cfconv::Unexpected(std::move(connection.error()));
  return Over(std::move(*connection), machine, codeOffset);
}

std::unique_ptr<GdbServer> GdbServer::Over(Connection connection, Machine& machine, std::int64_t codeOffset) {
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GdbServer>(new GdbServer(machine, std::move(connection), codeOffset));
}

void GdbServer::Exit(int status) {
  if (!Active()) return;
  // Two digits carry the low byte of the status: 1 goes out as "W01".
  SendPacket("W" + Hex2(static_cast<unsigned>(status)));
  connection_.Close();
}

void GdbServer::Rearm() {
  // A watchpoint needs every instruction, since only decoding each one tells which address it
  // touches. Call this after changing the flags or points_, or the machine keeps the old requests.
  machine_.StopAtEveryInstruction(stepping_ || interrupt_ || points_.HasWatchpoints());
  machine_.StopAt(points_.Breakpoints());
}

void GdbServer::SendPacket(std::string_view payload) {
  // Kept framed, so a Nack can be answered with the very same bytes. The single "+" and "-" bypass
  // this and do not replace it.
  lastPacket_ = FramePacket(payload);
  connection_.Send(lastPacket_);
}

// The debugger is gone (it killed the run or the connection broke): the call ends as a failed
// one, and the run with it.
void GdbServer::Ended(const std::string& why) {
  // Closing first makes Active false. Rearm then runs on cleared state and withdraws the requests
  // made for gdb, before the call is ended.
  connection_.Close();
  points_.Clear();
  stepping_ = interrupt_ = false;
  Rearm();
  machine_.EndCall(why);
}

// ---- what the machine tells ----

void GdbServer::CallStarting(Machine&, std::uint32_t address) {
  // Only the first call stops by itself; later ones run until a breakpoint, a watchpoint, a step,
  // an interrupt or a fault.
  if (!Active() || !first_) return;
  // As a simulator started stopped: gdb asks why with '?' once it is connected.
  first_ = false;
  pause_ = Pause::Start;
  pc_ = address;
  // Only stored, not sent: gdb has not resumed anything yet, so it expects no stop reply, and Stop
  // would send one.
  lastStop_ = StopReply(Signal::Trap, {});
  Serve();
  // A detach or a lost debugger has already rearmed with nothing set.
  if (Active()) Rearm();
}

void GdbServer::BeforeInstruction(Machine&, std::uint32_t pc) {
  if (!Active()) return;
  // The interrupt is tested first, so it is reported as Int even if a step or breakpoint falls on
  // the same instruction. Each flag is cleared before Stop, because Serve may set stepping_ again
  // for the next resume and clearing it afterwards would lose that step.
  if (interrupt_) {
    interrupt_ = false;
    Stop(Pause::Instruction, pc, Signal::Int);
  } else if (stepping_) {
    stepping_ = false;
    Stop(Pause::Instruction, pc, Signal::Trap);
  } else if (points_.BreakpointAt(pc)) {
    Stop(Pause::Instruction, pc, Signal::Trap);
  }
  // The instruction has not run yet, whatever stopped before it: its access still sets off a
  // watchpoint, as the chip's would on the way out of a breakpoint.
  if (!Active() || !points_.HasWatchpoints()) return;
  const std::optional<Access> access = AccessAt(pc);
  const std::optional<WatchHit> hit = access ? points_.Hit(*access) : std::nullopt;
  if (hit) {
    // The field names are those gdb's protocol gives write, read and access watchpoints, and the
    // address after them tells gdb which one was hit.
    const char* name = hit->kind == WatchKind::Write ? "watch:" : hit->kind == WatchKind::Read ? "rwatch:" : "awatch:";
    // gdb may have asked for a step at the stop above; this stop completes it, and the next resume
    // sets the flag afresh.
    stepping_ = false;
    Stop(Pause::Instruction, pc, Signal::Trap, name + Hex(hit->address) + ";");
  }
}

bool GdbServer::WantsToStop(Machine&) {
  if (!Active()) return false;
  bool gone = false;
  // Polled while the call runs, so it must not block. An interrupt is only noted here; the flag
  // stays set until a later hook stops the call and reports it.
  reader_.Feed(connection_.ReceiveWaiting(&gone));
  // While a call runs gdb sends nothing but the interrupt.
  while (std::optional<Incoming> in = reader_.Next()) {
    if (in->kind == Incoming::Kind::Interrupt) interrupt_ = true;
  }
  if (gone) {
    Ended("the debugger went away");
    // Ended has cleared interrupt_, and the call is over, so there is nothing left to stop for.
    return false;
  }
  return interrupt_;
}

void GdbServer::Faulted(Machine&, FaultKind kind, std::uint32_t at, const std::string& text) {
  if (!Active()) return;
  stepping_ = interrupt_ = false;
  // Worked out from the registers as they stand at the fault. The bad address is 0 when the
  // instruction is no load or store or cannot be read.
  const std::optional<Access> access = AccessAt(at);
  badVAddr_ = access ? access->address : 0;
  std::uint8_t before[4] = {};
  // The word before the fault, put together little-endian, tells whether the instruction may sit
  // in a branch's delay slot.
  const bool inDelaySlot = machine_.ReadMemory(at - 4, before) &&
                           mips::MayHaveDelaySlot(std::uint32_t{before[0]} | std::uint32_t{before[1]} << 8 |
                                                  std::uint32_t{before[2]} << 16 | std::uint32_t{before[3]} << 24);
  // Laid out as the MIPS Cause register: the exception code starts at bit 2 and bit 31 marks a
  // delay slot. A code of 4 gives 0x10, or 0x80000010 in a delay slot.
  cause_ = (CauseCodeFor(kind, access && access->store) << 2) | (inDelaySlot ? 0x80000000u : 0);
  // gdb shows the machine's own account of the fault, then stops with the signal.
  SendPacket("O" + HexText("cfsim: " + text + "\n"));
  Stop(Pause::Fault, at, SignalFor(kind));
}

void GdbServer::Returned(Machine&) {
  // With none of the three conditions met, the return goes unreported and the host carries on.
  if (!Active()) return;
  // A step out of the called function, or a breakpoint at its return address (gdb's finish).
  if (stepping_ || interrupt_ || points_.BreakpointAt(kTrapAddress)) {
    stepping_ = interrupt_ = false;
    Stop(Pause::Return, kTrapAddress, Signal::Trap);
  }
}

bool GdbServer::MaySkipWait(std::uint32_t lowest, std::uint32_t highest) {
  if (!Active()) return true;
  // Skipping would pass over instructions that a step, an interrupt or a watchpoint has to see.
  // Otherwise only a breakpoint between lowest and highest forbids it.
  if (stepping_ || interrupt_ || points_.HasWatchpoints()) return false;
  return !points_.BreakpointIn(lowest, highest);
}

// ---- the stop and the packet loop ----

void GdbServer::Stop(Pause where, std::uint32_t pc, Signal signal, std::string_view why) {
  // Set before Serve, because the handlers read pc_ and SetRegister asks pause_ whether the pc may
  // move.
  pause_ = where;
  pc_ = pc;
  lastStop_ = StopReply(signal, why);
  SendPacket(lastStop_);
  Serve();
  if (Active()) Rearm();
}

void GdbServer::Serve() {
  resumed_ = false;
  while (!resumed_ && Active()) {
    // One receive can bring several packets or part of one, so the reader is emptied before
    // waiting for more bytes.
    std::optional<Incoming> in = reader_.Next();
    if (!in) {
      const std::string bytes = connection_.Receive();
      // Receive returns nothing only after closing the connection, which the check after the loop
      // turns into the end of the call.
      if (bytes.empty()) break;
      reader_.Feed(bytes);
      continue;
    }
    switch (in->kind) {
      case Incoming::Kind::Ack:
      case Incoming::Kind::Interrupt:  // the call is stopped already
        break;
      case Incoming::Kind::Nack:
        connection_.Send(lastPacket_);
        break;
      case Incoming::Kind::BadPacket:
        // Asks gdb to send the damaged packet again.
        connection_.Send("-");
        break;
      case Incoming::Kind::Packet:
        // Acknowledged before it is handled, since a handler may send packets of its own, such as
        // console output, or close the connection.
        connection_.Send("+");
        if (std::optional<std::string> reply = Handle(in->payload)) SendPacket(*reply);
        break;
    }
  }
  // A kill has set resumed_ already, so the call is not ended twice; a detach is no loss either,
  // and the run goes on.
  if (!resumed_ && !Active() && !detached_) Ended("the debugger went away");
}

std::optional<std::string> GdbServer::Handle(std::string_view packet) {
  // In this protocol an empty reply means that the request is not supported.
  if (packet.empty()) return "";
  const std::string_view rest = packet.substr(1);
  switch (packet.front()) {
    case '?': return lastStop_;
    case 'g': return ReadRegisters();
    case 'G': return WriteRegisters(rest);
    case 'p': return ReadRegister(rest);
    case 'P': return WriteRegister(rest);
    case 'm': return ReadMemory(rest);
    case 'M': return WriteMemory(rest);
    case 'Z': return StopPoint(rest, true);
    case 'z': return StopPoint(rest, false);
    case 'c':
    case 's':
    case 'C':
    // Gets the whole packet, as the action letter decides between stepping and running on.
    case 'S': return Resume(packet);
    case 'H':
    case 'T': return "OK";  // one thread, always alive
    case 'D': return Detach();
    case 'k': return Kill(false);
    case 'q':
    case 'Q': return Query(packet);
    case 'v':
      if (packet == "vCont?") return "vCont;c;C;s;S";
      if (StartsWith(packet, "vCont;")) return ResumeThread(packet.substr(6));
      // vKill expects an answer before the end, a plain k does not.
      if (StartsWith(packet, "vKill")) return Kill(true);
      return "";
    default: return "";  // not supported: gdb does without
  }
}

std::optional<std::string> GdbServer::Query(std::string_view packet) {
  if (StartsWith(packet, "qSupported")) return "PacketSize=" + Hex(kPacketSize) + ";qXfer:features:read+;vContSupported+";
  if (StartsWith(packet, "qXfer:features:read:")) return Features(packet.substr(20));
  if (packet == "qOffsets") {
    // A negative offset goes out in 64-bit two's complement: -0x1000 becomes "fffffffffffff000".
    // The one offset serves all three sections, as the image moves as a whole.
    const std::string offset = Hex(static_cast<std::uint64_t>(codeOffset_));
    return "Text=" + offset + ";Data=" + offset + ";Bss=" + offset;
  }
  // Tells gdb that it attached to something already running, so on quitting it detaches by default
  // instead of killing.
  if (packet == "qAttached" || StartsWith(packet, "qAttached:")) return "1";
  if (packet == "qC") return "QC1";
  // The whole thread list fits in this answer; the "l" to the next query ends it.
  if (packet == "qfThreadInfo") return "m1";
  if (packet == "qsThreadInfo") return "l";
  if (StartsWith(packet, "qThreadExtraInfo")) return HexText("the call");
  if (StartsWith(packet, "qSymbol")) return "OK";
  if (StartsWith(packet, "qRcmd,")) return Monitor(packet.substr(6));
  return "";
}

// ---- registers ----

std::uint32_t GdbServer::Register(int reg) const {
  // The general registers have the same numbers in gdb and in ReadCpu. Of the rest, the bad
  // address, cause and pc come from the server's record of the stop, not from the machine.
  if (reg < 32) return machine_.ReadCpu(reg);
  switch (reg) {
    case kStatusRegister: return machine_.ReadCpu(static_cast<int>(CpuRegister::Status));
    case kLoRegister: return machine_.ReadCpu(static_cast<int>(CpuRegister::Lo));
    case kHiRegister: return machine_.ReadCpu(static_cast<int>(CpuRegister::Hi));
    case kBadVAddrRegister: return badVAddr_;
    case kCauseRegister: return cause_;
    case kPcRegister: return pc_;
  }
  return 0;
}

// False for a register that cannot be written now (the FPU's; the pc once the call faulted or
// returned).
bool GdbServer::SetRegister(int reg, std::uint32_t value) {
  if (reg < 32) {
    machine_.WriteCpu(reg, value);
    return true;
  }
  switch (reg) {
    case kStatusRegister: machine_.WriteCpu(static_cast<int>(CpuRegister::Status), value); return true;
    case kLoRegister: machine_.WriteCpu(static_cast<int>(CpuRegister::Lo), value); return true;
    case kHiRegister: machine_.WriteCpu(static_cast<int>(CpuRegister::Hi), value); return true;
    case kBadVAddrRegister: badVAddr_ = value; return true;
    case kCauseRegister: cause_ = value; return true;
    case kPcRegister:
      // Writing back the same pc succeeds even after a fault or return, where moving it is
      // refused.
      if (value == pc_) return true;
      if (pause_ != Pause::Start && pause_ != Pause::Instruction) return false;
      pc_ = value;
      // The machine must be told as well: pc_ alone changes only what gdb is shown.
      machine_.ResumeAt(value);
      return true;
  }
  return false;
}

std::string GdbServer::ReadRegisters() const {
  std::string out;
  // Eight digits per register, in number order; "x" digits tell gdb that a value is unavailable.
  for (int r = 0; r < kRegisterCount; ++r) out += r < kFirstFpuRegister ? HexWordLittle(Register(r)) : "xxxxxxxx";
  return out;
}

std::string GdbServer::WriteRegisters(std::string_view hex) {
  // Register r takes the digits from 8r to 8r+7, so register 2 starts at digit 16. A short packet
  // sets only the registers it holds in full.
  for (int r = 0; r < kFirstFpuRegister && hex.size() >= 8 * static_cast<std::size_t>(r + 1); ++r) {
    const std::optional<std::vector<std::uint8_t>> b = ParseHexBytes(hex.substr(8 * static_cast<std::size_t>(r), 8));
    if (!b) continue;  // "xxxxxxxx": left as it is
    const std::uint32_t v = (*b)[0] | (*b)[1] << 8 | (*b)[2] << 16 | static_cast<std::uint32_t>((*b)[3]) << 24;
    // gdb sends the whole set back to change one register, so equal values are left alone.
    if (Register(r) != v) SetRegister(r, v);
  }
  return "OK";
}

std::string GdbServer::ReadRegister(std::string_view packet) const {
  const std::optional<std::uint64_t> r = ParseHexNumber(packet);
  if (!r || *r >= kRegisterCount) return "E00";
  return *r < kFirstFpuRegister ? HexWordLittle(Register(static_cast<int>(*r))) : "xxxxxxxx";
}

std::string GdbServer::WriteRegister(std::string_view packet) {
  const std::size_t equals = packet.find('=');
  if (equals == std::string_view::npos) return "E00";
  const std::optional<std::uint64_t> r = ParseHexNumber(packet.substr(0, equals));
  const std::optional<std::vector<std::uint8_t>> b = ParseHexBytes(packet.substr(equals + 1));
  if (!r || !b || b->size() != 4 || *r >= kFirstFpuRegister) return "E00";
  // The bytes come in target order, lowest first: "78563412" is 0x12345678.
  const std::uint32_t v = (*b)[0] | (*b)[1] << 8 | (*b)[2] << 16 | static_cast<std::uint32_t>((*b)[3]) << 24;
  // E01 marks a well-formed write that the present stop does not allow; E00 covers malformed text
  // and numbers outside the writable range.
  return SetRegister(static_cast<int>(*r), v) ? "OK" : "E01";
}

// ---- memory ----

// As much of the range as the chip has from its start; an error when it has none of it.
std::string GdbServer::ReadMemory(std::string_view packet) const {
  std::uint64_t a = 0, n = 0;
  if (!ParseRange(packet, &a, &n)) return "E00";
  const std::optional<std::uint32_t> address = TargetAddress(a);
  if (!address) return "E0e";
  // Capped before allocating, so a huge length costs no more than one reply's worth. gdb takes a
  // short answer and asks for the rest.
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(n, kMaxMemoryReply));
  std::size_t got = 0;
  // Byte by byte, to end exactly at the first unreadable address: 16 bytes asked for 4 before the
  // end of a region give 4 bytes, or 8 digits.
  while (got < bytes.size() &&
         machine_.ReadMemory(*address + static_cast<std::uint32_t>(got), std::span<std::uint8_t>(&bytes[got], 1))) {
    ++got;
  }
  if (got == 0 && !bytes.empty()) return "E0e";
  return HexBytes(std::span<const std::uint8_t>(bytes.data(), got));
}

std::string GdbServer::WriteMemory(std::string_view packet) {
  const std::size_t colon = packet.find(':');
  std::uint64_t a = 0, n = 0;
  if (colon == std::string_view::npos || !ParseRange(packet.substr(0, colon), &a, &n)) return "E00";
  const std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(packet.substr(colon + 1));
  const std::optional<std::uint32_t> address = TargetAddress(a);
  // The data must match the stated length, as in "a0000010,4:01020304"; a mismatch writes nothing.
  if (!bytes || bytes->size() != n) return "E00";
  if (!address || !machine_.WriteMemory(machine_.TimeBeforePs(pc_), *address, *bytes)) return "E0e";
  return "OK";
}

// The load or store the instruction at pc is about to make, from the registers as they are.
std::optional<Access> GdbServer::AccessAt(std::uint32_t pc) const {
  std::uint8_t b[4] = {};
  if (!machine_.ReadMemory(pc, b)) return std::nullopt;
  const std::uint32_t word = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  const mips::Instruction ins = mips::Decode(word, pc);
  if (!ins.memory || (ins.kind != mips::Kind::Load && ins.kind != mips::Kind::Store)) return std::nullopt;
  // Right only before the instruction runs, since a load may overwrite its own base register. The
  // sum wraps at 32 bits: base 0xa0000000 with offset -4 gives 0x9ffffffc.
  const std::uint32_t address = machine_.ReadCpu(ins.memory->base) + static_cast<std::uint32_t>(ins.memory->offset);
  return Access{address, static_cast<unsigned>(ins.memory->size), ins.kind == mips::Kind::Store};
}

// ---- breakpoints and watchpoints ----

// "TYPE,ADDR,KIND" (a breakpoint: KIND is its size) or "TYPE,ADDR,LENGTH" (a watchpoint).
std::string GdbServer::StopPoint(std::string_view packet, bool insert) {
  // For example "2,a0000010,4" is a write watchpoint on four bytes. The change reaches the machine
  // at the Rearm that follows the stop.
  if (packet.size() < 2 || packet[1] != ',') return "E00";
  const char type = packet[0];
  std::string_view range = packet.substr(2);
  range = range.substr(0, range.find(';'));  // conditions and commands are gdb's to evaluate
  std::uint64_t a = 0, n = 0;
  if (!ParseRange(range, &a, &n)) return "E00";
  const std::optional<std::uint32_t> address = TargetAddress(a);
  if (!address || n > 0xFFFFFFFFull) return "E00";
  const auto length = static_cast<std::uint32_t>(n);
  switch (type) {
    // Software and hardware breakpoints are treated alike: the address is recorded and the code in
    // memory is not patched.
    case '0':
    case '1':
      if (insert) points_.AddBreakpoint(*address);
      else points_.RemoveBreakpoint(*address);
      return "OK";
    case '2':
    case '3':
    case '4': {
      const WatchKind kind = type == '2' ? WatchKind::Write : type == '3' ? WatchKind::Read : WatchKind::Access;
      if (insert) points_.AddWatchpoint(kind, *address, length);
      else points_.RemoveWatchpoint(kind, *address, length);
      return "OK";
    }
    // Tells gdb that this type of stop point is not supported.
    default: return "";
  }
}

// ---- resuming ----

// "c[ADDR]", "s[ADDR]", "CSIG[;ADDR]", "SSIG[;ADDR]": the signal is not delivered (the call has
// no handlers); an address moves execution there first.
std::optional<std::string> GdbServer::Resume(std::string_view packet) {
  const char action = packet.front();
  std::string_view rest = packet.substr(1);
  // These two carry a signal first: of "C05;9d000100" only "9d000100" is kept, while in
  // "c9d000100" the address follows the letter directly.
  if (action == 'C' || action == 'S') {
    const std::size_t semicolon = rest.find(';');
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
  }
  if (!rest.empty()) {
    const std::optional<std::uint64_t> a = ParseHexNumber(rest);
    const std::optional<std::uint32_t> address = a ? TargetAddress(*a) : std::nullopt;
    // Checked before resumed_ is set, so a refused address leaves the call stopped with gdb still
    // in control.
    if (!address || !SetRegister(kPcRegister, *address)) return "E00";
  }
  stepping_ = action == 's' || action == 'S';
  resumed_ = true;
  // No reply now: the next stop is the answer to a resume.
  return std::nullopt;
}

// "ACTION[:THREAD];...": the first action for this one thread (or for every thread) decides.
std::optional<std::string> GdbServer::ResumeThread(std::string_view actions) {
  while (!actions.empty()) {
    const std::size_t semicolon = actions.find(';');
    const std::string_view action = actions.substr(0, semicolon);
    actions = semicolon == std::string_view::npos ? std::string_view{} : actions.substr(semicolon + 1);
    const std::size_t colon = action.find(':');
    const std::string_view thread = colon == std::string_view::npos ? std::string_view{} : action.substr(colon + 1);
    // An action for another thread is passed over: "c:2;s" steps, because the second action names
    // no thread and so applies to this one.
    if (!thread.empty() && thread != "1" && thread != "-1" && thread != "p1.1" && thread != "p1.-1") continue;
    const std::string_view what = action.substr(0, colon);
    if (what.empty() || std::string_view("cCsS").find(what.front()) == std::string_view::npos) return "E00";
    // Only the letter counts; signal digits after C or S are ignored.
    stepping_ = what.front() == 's' || what.front() == 'S';
    resumed_ = true;
    return std::nullopt;
  }
  // No action applied to this thread, so the call stays stopped.
  return "E00";
}

// ---- the rest ----

std::string GdbServer::Monitor(std::string_view hex) {
  const std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(hex);
  if (!bytes) return "E00";
  const std::string command(bytes->begin(), bytes->end());
  const std::string text = MonitorCommand(machine_, pc_, command);
  // Console output in pieces that each fit a packet.
  for (std::size_t at = 0; at < text.size(); at += 1024) SendPacket("O" + HexText(text.substr(at, 1024)));
  return "OK";
}

// "target.xml:OFFSET,LENGTH" -> "m" and a piece, or "l" and the last piece.
std::string GdbServer::Features(std::string_view packet) const {
  const std::size_t colon = packet.find(':');
  if (colon == std::string_view::npos || packet.substr(0, colon) != "target.xml") return "E00";
  std::uint64_t offset = 0, length = 0;
  if (!ParseRange(packet.substr(colon + 1), &offset, &length)) return "E00";
  const std::string& xml = TargetXml();
  if (offset >= xml.size()) return "l";
  // The document travels as text, not hex, so the limit is not halved here.
  const std::string piece = xml.substr(offset, std::min<std::uint64_t>(length, kPacketSize - 16));
  // Reading 20000 bytes at full size gives "m" with 16368 bytes, then from offset 0x3ff0 "l" with
  // the last 3632.
  return (offset + piece.size() >= xml.size() ? "l" : "m") + piece;
}

// gdb lets go: the run goes on to its end without it.
std::optional<std::string> GdbServer::Detach() {
  // Sent here and not returned, because the connection is closed before Serve could send a reply.
  SendPacket("OK");
  detached_ = true;
  connection_.Close();
  points_.Clear();
  stepping_ = interrupt_ = false;
  // With the points and flags cleared, this withdraws the machine's stops, so the rest of the run
  // is not held up for gdb.
  Rearm();
  resumed_ = true;
  return std::nullopt;
}

std::optional<std::string> GdbServer::Kill(bool reply) {
  if (reply) SendPacket("OK");
  Ended("the debugger killed the run");
  // Set after Ended so that Serve leaves its loop without ending the call a second time.
  resumed_ = true;
  return std::nullopt;
}

}  // namespace cfsim::gdb

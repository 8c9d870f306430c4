// cfsim's GDB server: one debugger on one TCP connection, speaking GDB's remote serial protocol
// about the machine's calls. The machine tells it of a call's start, of every instruction
// while it asks for them, of faults and of returns (engine/debugger.h); at each stop it reports
// why to gdb and serves gdb's packets until gdb resumes the call, detaches or kills it.
//
// One packet loop (Serve) reads "$...#cs", acknowledges, and hands each packet to a small
// handler that answers with one packet; nothing else writes to the connection but the stop
// replies, the console output and the exit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/debugger.h"
#include "gdb/connection.h"
#include "gdb/rsp_packet.h"
#include "gdb/stop_points.h"
#include "gdb/stop_reason.h"
#include "sim_error.h"

namespace cfsim {
class Machine;
}

namespace cfsim::gdb {

class GdbServer : public Debugger {
 public:
  // Listens at the endpoint, says where on standard error, and waits for the debugger.
  // codeOffset: what to add to the image's addresses for where cfsim put the code (qOffsets).
  static SimResult<std::unique_ptr<GdbServer>> WaitForDebugger(const Endpoint& endpoint, Machine& machine,
                                                               std::int64_t codeOffset);
  // A server for the debugger already at the other end of connection.
  static std::unique_ptr<GdbServer> Over(Connection connection, Machine& machine, std::int64_t codeOffset);
  // The run ended with this exit status: gdb hears it, and the connection ends.
  void Exit(int status);

  void CallStarting(Machine& machine, std::uint32_t address) override;
  void BeforeInstruction(Machine& machine, std::uint32_t pc) override;
  bool WantsToStop(Machine& machine) override;
  void Faulted(Machine& machine, FaultKind kind, std::uint32_t at, const std::string& text) override;
  void Returned(Machine& machine) override;
  bool MaySkipWait(std::uint32_t lowest, std::uint32_t highest) override;

 private:
  // Where the call stands while stopped: before its first instruction, before an instruction,
  // at a fault (continuing ends the call), or returned to the host.
  enum class Pause { Start, Instruction, Fault, Return };

  GdbServer(Machine& machine, Connection connection, std::int64_t codeOffset)
      : machine_(machine), connection_(std::move(connection)), codeOffset_(codeOffset) {}
  bool Active() const { return connection_.Open(); }
  // Tells the machine which instructions to tell of: every one while stepping, interrupted or
  // watching, and the breakpoints.
  void Rearm();
  // Reports the stop and serves packets until gdb lets the call go on.
  void Stop(Pause where, std::uint32_t pc, Signal signal, std::string_view why = {});
  void Serve();
  void SendPacket(std::string_view payload);
  void Ended(const std::string& why);

  // The handlers: each returns the one reply packet, or nullopt when none is due (a resume,
  // whose reply is the next stop; a kill).
  std::optional<std::string> Handle(std::string_view packet);
  std::optional<std::string> Query(std::string_view packet);
  std::string ReadRegisters() const;
  std::string WriteRegisters(std::string_view hex);
  std::string ReadRegister(std::string_view packet) const;
  std::string WriteRegister(std::string_view packet);
  std::string ReadMemory(std::string_view packet) const;
  std::string WriteMemory(std::string_view packet);
  std::string StopPoint(std::string_view packet, bool insert);
  std::optional<std::string> Resume(std::string_view packet);
  std::optional<std::string> ResumeThread(std::string_view packet);
  std::string Monitor(std::string_view hex);
  std::string Features(std::string_view packet) const;
  std::optional<std::string> Detach();
  std::optional<std::string> Kill(bool reply);

  std::uint32_t Register(int reg) const;
  bool SetRegister(int reg, std::uint32_t value);
  std::optional<Access> AccessAt(std::uint32_t pc) const;

  Machine& machine_;
  Connection connection_;
  PacketReader reader_;
  StopPoints points_;
  std::int64_t codeOffset_ = 0;
  std::string lastPacket_;  // sent again when gdb asks for it
  std::string lastStop_;    // the reply to '?'
  Pause pause_ = Pause::Start;
  std::uint32_t pc_ = 0;
  std::uint32_t badVAddr_ = 0;
  std::uint32_t cause_ = 0;
  bool first_ = true;      // the first call has not started yet
  bool resumed_ = false;   // gdb let the call go on
  bool stepping_ = false;  // stop before the next instruction that runs
  bool interrupt_ = false; // the user pressed Ctrl-C
  bool detached_ = false;  // gdb let go; the run goes on without it
};

}  // namespace cfsim::gdb

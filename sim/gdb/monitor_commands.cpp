/*
 * Answers gdb's monitor commands with text built from a read-only view of the machine.
 * MonitorCommand trims what was typed, finds it in one static table and calls the function stored
 * there with the machine and the stop address. The help text walks that same table, so a new row
 * is at once runnable and listed.
 */
#include "gdb/monitor_commands.h"

#include <functional>
#include <vector>

#include "engine/machine.h"
#include "engine/sim_time.h"
#include "reports/report.h"

namespace cfsim::gdb {
namespace {

struct Command {
  const char* name;
  const char* help;
  std::function<std::string(const Machine&, std::uint32_t)> run;
};

// The cycle count is derived from the same picosecond figure as the printed time, so both describe
// one moment.
std::string Time(const Machine& machine, std::uint32_t pc) {
  const std::uint64_t ps = machine.TimeBeforePs(pc);
  return "simulated time " + FormatTime(ps) + " (" + std::to_string(PsToCycles(ps, machine.CpuClock())) +
         " cycles at " + std::to_string(machine.CpuClock()) + " Hz); it stands still while the call is stopped\n";
}

std::string Bus(const Machine& machine, std::uint32_t) {
  const std::vector<std::string> transfers = FormatTransfers(machine.GetBoard().Monitor().Events(), 0);
  if (transfers.empty()) return "no I2C transfers so far\n";
  std::string out;
  for (const std::string& t : transfers) out += t + "\n";
  return out;
}

std::string Pins(const Machine& machine, std::uint32_t) {
  const Board& board = machine.GetBoard();
  std::string out = std::string("I2C lines: SCL ") + (board.Scl() ? "high" : "low") + ", SDA " + (board.Sda() ? "high" : "low") +
                    (board.Wired() ? "" : " (not wired to any pins)") + "\n";
  const PortRegisters& ports = board.Ports();
  bool any = false;
  for (int port = 0; port < PortRegisters::kPortCount; ++port) {
    for (int bit = 0; bit < 16; ++bit) {
      const PortPin pin{port, bit};
      // A pin is shown only if its bit is set in the port's mask (bit 3 is 0x8) and the chip has
      // that pin.
      if ((ports.Touched(port) & (1u << bit)) == 0 || !PortRegisters::Exists(pin)) continue;
      any = true;
      const char* driven = ports.DrivesLow(pin) ? ", driven low" : ports.DrivesHigh(pin) ? ", driven high" : "";
      out += "  " + PortPinName(pin) + " " + (ports.Level(pin) ? "high" : "low") + driven + "\n";
    }
  }
  if (!any) out += "no port pin driven or changed so far\n";
  return out;
}

// Declared ahead because the table refers to Help while Help walks the table.
std::string Help(const Machine&, std::uint32_t);

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"time", "the simulated time at the instruction the call is stopped before", Time},
      {"bus", "the I2C transfers so far, one line from START to STOP (+ ACK, - NACK)", Bus},
      {"pins", "the levels of the I2C lines and of every port pin driven or changed so far", Pins},
      {"help", "this list", Help},
  };
  return commands;
}

std::string Help(const Machine&, std::uint32_t) {
  std::string out = "cfsim's monitor commands:\n";
  // Pads names to eight columns, so "time" gets four spaces. Keep names under eight characters: a
  // longer one would wrap the unsigned subtraction.
  for (const Command& c : Commands()) out += "  monitor " + std::string(c.name) + std::string(8 - std::string_view(c.name).size(), ' ') + c.help + "\n";
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string MonitorCommand(const Machine& machine, std::uint32_t pc, std::string_view command) {
  const std::string_view name = Trim(command);
  // The whole trimmed text must equal a name, case included, so "time now" or an empty command
  // gets the unknown-command answer.
  for (const Command& c : Commands()) {
    if (name == c.name) return c.run(machine, pc);
  }
  return "cfsim has no monitor command '" + std::string(name) + "': see monitor help\n";
}

}  // namespace cfsim::gdb

// gdb's "monitor" commands (qRcmd): what the simulation knows that the registers do not say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cfsim {
class Machine;
}

namespace cfsim::gdb {

// The text a command prints, ending in a line break; for an unknown command, a line that says so
// and points to "monitor help".
std::string MonitorCommand(const Machine& machine, std::uint32_t pc, std::string_view command);

}  // namespace cfsim::gdb

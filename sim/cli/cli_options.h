// cfsim's command line: what to load, which calls to make, how the board is set up, what to write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/call_runner.h"
#include "engine/machine.h"
#include "engine/option_record.h"
#include "gdb/connection.h"

namespace cfsim {

// A generic register device on the bus: its 7-bit address and the file of its initial values.
struct I2cDeviceOption {
  std::uint8_t address = 0;
  std::string file;  // empty: every register 0
};

struct CommandLine {
  std::string listingPath;  // a listing, or an ELF image to convert in-process
  std::string elfPath;      // --elf: the image the listing came from
  bool join = false;        // an image in the listing's place is converted as Join
  std::string blockName;  // empty: every block
  std::string vcdPath;
  std::uint64_t vcdEdges = 100'000;  // per call
  std::string jsonPath;
  std::string profilePath;   // --profile: callgrind's format
  std::string coveragePath;  // --coverage: an lcov tracefile
  MachineConfig config;
  bool showServices = true;
  std::vector<CallRequest> calls;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> registers;  // of the touch controller
  std::optional<std::pair<std::uint16_t, std::uint16_t>> touch;
  std::optional<std::pair<std::int8_t, std::int8_t>> pins;      // SCL, SDA
  std::vector<I2cDeviceOption> devices;
  std::vector<OptionSetting> options;  // fields of the option record, set after pins
  std::vector<std::pair<PortPin, bool>> pinLevels;        // --pin-level
  std::vector<PortPin> pulsePins;                         // --pulses
  std::optional<std::pair<PortPin, PortPin>> i2cPins;     // --i2c-pins SCL,SDA
  std::optional<gdb::Endpoint> gdb;                       // --gdb [HOST:]PORT
};

enum class CommandAction { Run, Help, Version };

struct ParsedCommandLine {
  CommandAction action = CommandAction::Run;
  CommandLine line;
};

// What the command line asks for, or a usage error that says what is wrong with it.
SimResult<ParsedCommandLine> ParseCommandLine(const std::vector<std::string>& args);

// "Usage: ..." and the options, grouped.
std::string UsageText();
std::string HelpText();

}  // namespace cfsim

// cfsim: runs the functions of a CFunction listing in an emulated PIC32 with a simulated host,
// I2C bus and FT6206 touch controller, and reports what they did.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "call_runner.h"
#include "cli_options.h"
#include "i2c_register_device.h"
#include "json_report.h"
#include "listing_reader.h"
#include "machine.h"
#include "report.h"
#include "text_file.h"
#include "vcd.h"

namespace {

// Returns exit status 2, which sets a bad command line apart from the 1 that Failure gives. The
// usage text follows the message on standard error, so standard output stays free of it.
int UsageError(const std::string& problem) {
  std::cerr << "cfsim: " << problem << "\n" << cfsim::UsageText();
  return 2;
}

// Flushes standard output first, so call reports already printed come out ahead of the error
// message. The returned 1 becomes the exit status through Run.
int Failure(const std::string& problem) {
  std::cout.flush();
  std::cerr << "cfsim: " << problem << "\n";
  return 1;
}

// The blocks to load: the one --block names, else all of them.
bool SelectBlocks(const cfsim::CommandLine& line, cfsim::ListingReadResult* listing, std::string* problem) {
  // Tested before the block name, so a listing without blocks fails even when no --block was
  // given.
  if (listing->blocks.empty()) {
    *problem = line.listingPath + ": no CFunction block";
    return false;
  }
  if (line.blockName.empty()) return true;
  const cfsim::ListingBlock* block = cfsim::FindBlock(listing->blocks, line.blockName);
  if (block == nullptr) {
    *problem = line.listingPath + " has no block " + line.blockName;
    return false;
  }
  // The braces copy the block before the assignment replaces the vector's contents, so it does not
  // matter if the pointer refers into that same vector.
  listing->blocks = {*block};
  return true;
}

// The register devices the command line puts on the bus, with their initial values.
bool AddDevices(const cfsim::CommandLine& line, cfsim::Machine& machine, std::string* problem) {
  for (const cfsim::I2cDeviceOption& option : line.devices) {
    cfsim::I2cRegisterDevice device(option.address);
    if (!option.file.empty()) {
      std::string text;
      std::vector<std::pair<std::uint8_t, std::uint8_t>> values;
      std::string error = cfsim::ReadRegularFile(option.file, 1024 * 1024, "it is larger than 1 MiB", &text);
      // Parsing runs only after a successful read, so one error string serves both steps and the
      // first failure is the one reported.
      if (error.empty()) error = cfsim::ParseRegisterValues(text, &values);
      if (!error.empty()) {
        *problem = option.file + ": " + error;
        return false;
      }
      for (auto [reg, value] : values) device.SetRegister(reg, value);
    }
    // Reached only once the register file has loaded; a bad file leaves this device off the bus,
    // though earlier devices in the list have been added.
    machine.GetBoard().AddDevice(device);
  }
  return true;
}

// The touch controller and the option record as the command line sets them up.
void SetUpBoard(const cfsim::CommandLine& line, cfsim::Machine& machine) {
  cfsim::Ft6206& touch = machine.GetBoard().Device();
  for (auto [reg, value] : line.registers) touch.SetRegister(reg, value);
  if (line.touch) touch.SetTouch(1, line.touch->first, line.touch->second);
  // The first pin goes to LCD_CD and the second to LCD_Reset, which the touch module uses as SCL
  // and SDA. Without the option, neither byte is written here.
  if (line.pins) {
    machine.SetOptionByte(cfsim::kOptionLcdCd, line.pins->first);
    machine.SetOptionByte(cfsim::kOptionLcdReset, line.pins->second);
  }
}

// Everything that can reject the input comes before PrintBlocks, so a run that fails in
// preparation prints no report. Returns 0 when all calls succeed, otherwise 1, or 2 for a call
// that is a usage error.
int Run(const cfsim::CommandLine& line) {
  cfsim::ListingReadResult listing = cfsim::ReadListingFile(line.listingPath);
  if (!listing.ok()) return Failure(line.listingPath + ": " + listing.error);
  std::string problem;
  if (!SelectBlocks(line, &listing, &problem)) return Failure(problem);
  std::unique_ptr<cfsim::Machine> machine = cfsim::Machine::Create(listing.blocks, line.config, &problem);
  if (!machine) return Failure(problem);
  cfsim::PreparedCalls prepared = cfsim::PrepareCalls(*machine, line.calls);
  if (!prepared.problem.empty()) return prepared.usage ? UsageError(prepared.problem) : Failure(prepared.problem);
  if (!AddDevices(line, *machine, &problem)) return Failure(problem);
  SetUpBoard(line, *machine);

  cfsim::PrintBlocks(std::cout, *machine);
  std::vector<nlohmann::json> callsJson;
  int status = 0;
  // Calls run in order on the same machine, and the first failure ends the loop with status 1
  // without returning, so the waveform and JSON are still written.
  for (const cfsim::PreparedCall& call : prepared.calls) {
    cfsim::CallOutcome outcome = cfsim::RunCall(*machine, call);
    cfsim::PrintCall(std::cout, *machine, outcome, line.showServices);
    std::cout.flush();
    // Recorded before the result is tested, so the JSON includes the failing call.
    if (!line.jsonPath.empty()) callsJson.push_back(cfsim::CallJson(*machine, outcome));
    if (!outcome.result.ok) {
      status = 1;
      break;
    }
  }

  const cfsim::Board& board = machine->GetBoard();
  // A waveform that cannot be written returns here, before the JSON file is attempted.
  if (!line.vcdPath.empty() &&
      !cfsim::WriteVcd(line.vcdPath, board.InitialScl(), board.InitialSda(), board.Edges(), machine->NowPs(), &problem)) {
    return Failure(problem);
  }
  if (!line.jsonPath.empty()) {
    const nlohmann::json run = cfsim::RunJson(CFSIM_VERSION, line.listingPath, *machine, std::move(callsJson));
    if (!cfsim::WriteFileReplacing(line.jsonPath, run.dump(2) + "\n", &problem)) return Failure(problem);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const cfsim::ParsedCommandLine parsed = cfsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.action) {
    case cfsim::CommandAction::Help: std::cout << cfsim::HelpText(); return 0;
    case cfsim::CommandAction::Version: std::cout << "cfsim " << CFSIM_VERSION << "\n"; return 0;
    case cfsim::CommandAction::UsageError: return UsageError(parsed.problem);
    case cfsim::CommandAction::Run: break;
  }
  return Run(parsed.line);
}

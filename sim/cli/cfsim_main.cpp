// cfsim: runs the functions of a CFunction listing in an emulated PIC32 with a simulated host,
// I2C bus and FT6206 touch controller, and reports what they did.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/register_values.h"
#include "devices/i2c_register_device.h"
#include "engine/call_runner.h"
#include "engine/machine.h"
#include "file_writer.h"
#include "listing/listing_reader.h"
#include "listing/text_file.h"
#include "reports/json_report.h"
#include "reports/report.h"
#include "reports/vcd.h"

namespace {

int UsageError(const std::string& problem) {
  std::cerr << "cfsim: " << problem << "\n" << cfsim::UsageText();
  return 2;
}

int Failure(const std::string& problem) {
  std::cout.flush();
  std::cerr << "cfsim: " << problem << "\n";
  return 1;
}

// The blocks to load: the one --block names, else all of them. Returns what is wrong, if anything.
std::string SelectBlocks(const cfsim::CommandLine& line, cfsim::ListingReadResult* listing) {
  if (listing->blocks.empty()) return line.listingPath + ": no CFunction block";
  if (line.blockName.empty()) return "";
  const cfsim::ListingBlock* block = cfsim::FindBlock(listing->blocks, line.blockName);
  if (block == nullptr) return line.listingPath + " has no block " + line.blockName;
  listing->blocks = {*block};
  return "";
}

// The register devices the command line puts on the bus, with their initial values. Returns what
// is wrong, if anything.
std::string AddDevices(const cfsim::CommandLine& line, cfsim::Machine& machine) {
  for (const cfsim::I2cDeviceOption& option : line.devices) {
    auto device = std::make_unique<cfsim::I2cRegisterDevice>(option.address);
    if (!option.file.empty()) {
      std::string text;
      std::vector<std::pair<std::uint8_t, std::uint8_t>> values;
      std::string error = cfsim::ReadRegularFile(option.file, 1024 * 1024, "it is larger than 1 MiB", &text);
      if (error.empty()) error = cfsim::ParseRegisterValues(text, &values);
      if (!error.empty()) return option.file + ": " + error;
      for (auto [reg, value] : values) device->SetRegister(reg, value);
    }
    machine.GetBoard().AddDevice(std::move(device));
  }
  return "";
}

// The touch controller and the option record as the command line sets them up.
void SetUpBoard(const cfsim::CommandLine& line, cfsim::Machine& machine) {
  cfsim::Ft6206& touch = machine.GetBoard().Touch();
  for (auto [reg, value] : line.registers) touch.SetRegister(reg, value);
  if (line.touch) touch.SetTouch(1, line.touch->first, line.touch->second);
  if (line.pins) {
    machine.SetOptionByte(cfsim::kOptionLcdCd, line.pins->first);
    machine.SetOptionByte(cfsim::kOptionLcdReset, line.pins->second);
  }
  for (const cfsim::OptionSetting& s : line.options) machine.SetOptionBytes(s.offset, s.bytes);
}

// The machine with the listing loaded and the board set up, and the calls resolved against it.
// Returns 0, or the exit status of what went wrong (reported).
int Prepare(const cfsim::CommandLine& line, std::unique_ptr<cfsim::Machine>* machine,
            std::vector<cfsim::PreparedCall>* calls, std::unique_ptr<cfsim::VcdFile>* vcd) {
  cfsim::ListingReadResult listing = cfsim::ReadListingFile(line.listingPath);
  if (!listing.ok()) return Failure(line.listingPath + ": " + listing.error);
  std::string problem = SelectBlocks(line, &listing);
  if (!problem.empty()) return Failure(problem);
  *machine = cfsim::Machine::Create(listing.blocks, line.config, &problem);
  if (!*machine) return Failure(problem);
  cfsim::PreparedCalls prepared = cfsim::PrepareCalls(**machine, line.calls);
  if (!prepared.problem.empty()) return prepared.usage ? UsageError(prepared.problem) : Failure(prepared.problem);
  problem = AddDevices(line, **machine);
  if (!problem.empty()) return Failure(problem);
  SetUpBoard(line, **machine);
  *calls = std::move(prepared.calls);
  // The waveform goes to its file as the edges happen, so a long run keeps no list of them.
  if (!line.vcdPath.empty()) {
    cfsim::Board& board = (*machine)->GetBoard();
    *vcd = cfsim::VcdFile::Open(line.vcdPath, board.InitialScl(), board.InitialSda(), &problem);
    if (!*vcd) return Failure(problem);
    board.SetEdgeSink([file = vcd->get()](const cfsim::BusEdge& e) { file->OnEdge(e); });
  }
  return 0;
}

// Makes the calls in order, reporting each as it ends, up to the first that fails. Returns the
// exit status: 0 when every call returned, 1 otherwise.
int RunCalls(const cfsim::CommandLine& line, cfsim::Machine& machine, const std::vector<cfsim::PreparedCall>& calls,
             std::vector<nlohmann::json>* callsJson) {
  cfsim::PrintBlocks(std::cout, machine);
  for (const cfsim::PreparedCall& call : calls) {
    cfsim::CallOutcome outcome = cfsim::RunCall(machine, call);
    cfsim::PrintCall(std::cout, machine, outcome, line.showServices);
    std::cout.flush();
    if (!line.jsonPath.empty()) callsJson->push_back(cfsim::CallJson(machine, outcome));
    if (!outcome.result.ok) return 1;
  }
  return 0;
}

// The waveform and the JSON file, when asked for. Returns what went wrong, if anything.
std::string WriteFiles(const cfsim::CommandLine& line, const cfsim::Machine& machine, cfsim::VcdFile* vcd,
                       std::vector<nlohmann::json> callsJson) {
  std::string problem;
  if (vcd != nullptr && !vcd->Finish(machine.NowPs(), &problem)) return problem;
  if (!line.jsonPath.empty()) {
    const nlohmann::json run = cfsim::RunJson(CFSIM_VERSION, line.listingPath, machine, std::move(callsJson));
    // Names come from the listing as they stand; bytes that are not UTF-8 become U+FFFD.
    const std::string text = run.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto written = cfconv::io::ReplaceFile(line.jsonPath, text + "\n"); !written)
      problem = "cannot write " + line.jsonPath + ": " + written.error().message;
  }
  return problem;
}

int Run(const cfsim::CommandLine& line) {
  std::unique_ptr<cfsim::Machine> machine;
  std::vector<cfsim::PreparedCall> calls;
  std::unique_ptr<cfsim::VcdFile> vcd;
  if (const int status = Prepare(line, &machine, &calls, &vcd); status != 0) return status;
  std::vector<nlohmann::json> callsJson;
  const int status = RunCalls(line, *machine, calls, &callsJson);
  const std::string problem = WriteFiles(line, *machine, vcd.get(), std::move(callsJson));
  if (!problem.empty()) return Failure(problem);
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

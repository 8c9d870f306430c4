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
#include "gdb/gdb_server.h"
#include "listing/listing_reader.h"
#include "listing/text_file.h"
#include "reports/json_report.h"
#include "reports/report.h"
#include "reports/vcd.h"

namespace {

// Reports an error on standard error; returns the exit status: 2 (with the usage line) for a
// usage error, 1 for any other.
int Report(const cfsim::SimError& error) {
  std::cout.flush();
  std::cerr << "cfsim: " << error.message << "\n";
  if (error.kind == cfsim::SimError::Kind::Usage) {
    std::cerr << cfsim::UsageText();
    return 2;
  }
  return 1;
}

// The blocks to load: the one --block names, else all of them.
cfsim::SimResult<std::vector<cfsim::ListingBlock>> SelectBlocks(const cfsim::CommandLine& line,
                                                               std::vector<cfsim::ListingBlock> blocks) {
  if (blocks.empty()) return cfsim::Failure(line.listingPath + ": no CFunction block");
  if (line.blockName.empty()) return blocks;
  const cfsim::ListingBlock* block = cfsim::FindBlock(blocks, line.blockName);
  if (block == nullptr) return cfsim::Failure(line.listingPath + " has no block " + line.blockName);
  return std::vector<cfsim::ListingBlock>{*block};
}

// The register devices the command line puts on the bus, with their initial values.
cfsim::SimResult<> AddDevices(const cfsim::CommandLine& line, cfsim::Machine& machine) {
  for (const cfsim::I2cDeviceOption& option : line.devices) {
    auto device = std::make_unique<cfsim::I2cRegisterDevice>(option.address);
    if (!option.file.empty()) {
      auto text = cfsim::ReadRegularFile(option.file, 1024 * 1024, "it is larger than 1 MiB");
      if (!text) return cfconv::Unexpected(cfsim::InFile(option.file, text.error()));
      auto values = cfsim::ParseRegisterValues(*text);
      if (!values) return cfconv::Unexpected(cfsim::InFile(option.file, values.error()));
      for (auto [reg, value] : *values) device->SetRegister(reg, value);
    }
    machine.GetBoard().AddDevice(std::move(device));
  }
  return {};
}

// The touch controller, the option record and the port pins as the command line sets them up.
void SetUpBoard(const cfsim::CommandLine& line, cfsim::Machine& machine) {
  cfsim::Ft6206& touch = machine.GetBoard().Touch();
  for (auto [reg, value] : line.registers) touch.SetRegister(reg, value);
  if (line.touch) touch.SetTouch(1, line.touch->first, line.touch->second);
  if (line.pins) {
    machine.SetOptionByte(cfsim::kOptionLcdCd, line.pins->first);
    machine.SetOptionByte(cfsim::kOptionLcdReset, line.pins->second);
  }
  for (const cfsim::OptionSetting& s : line.options) machine.SetOptionBytes(s.offset, s.bytes);
  for (auto [pin, level] : line.pinLevels) machine.GetBoard().Ports().SetRestingLevel(pin, level);
  if (line.i2cPins) machine.GetBoard().WireBusToPorts(line.i2cPins->first, line.i2cPins->second);
}

// What a run works with: the machine with the listing loaded and the board set up, the calls
// resolved against it, and the waveform file when one is asked for.
struct Session {
  std::unique_ptr<cfsim::Machine> machine;
  std::vector<cfsim::PreparedCall> calls;
  std::unique_ptr<cfsim::VcdFile> vcd;
};

cfsim::SimResult<Session> Prepare(const cfsim::CommandLine& line) {
  auto listing = cfsim::ReadListingFile(line.listingPath);
  if (!listing) return cfconv::Unexpected(cfsim::InFile(line.listingPath, listing.error()));
  auto blocks = SelectBlocks(line, std::move(listing->blocks));
  if (!blocks) return cfconv::Unexpected(std::move(blocks.error()));
  auto machine = cfsim::Machine::Create(*blocks, line.config);
  if (!machine) return cfconv::Unexpected(std::move(machine.error()));
  Session session{std::move(*machine), {}, nullptr};
  auto calls = cfsim::PrepareCalls(*session.machine, line.calls);
  if (!calls) return cfconv::Unexpected(std::move(calls.error()));
  session.calls = std::move(*calls);
  if (auto added = AddDevices(line, *session.machine); !added) return cfconv::Unexpected(std::move(added.error()));
  SetUpBoard(line, *session.machine);
  // The waveform goes to its file as the edges happen, so a long run keeps no list of them.
  if (!line.vcdPath.empty()) {
    cfsim::Board& board = session.machine->GetBoard();
    auto vcd = cfsim::VcdFile::Open(line.vcdPath, board.InitialScl(), board.InitialSda());
    if (!vcd) return cfconv::Unexpected(std::move(vcd.error()));
    session.vcd = std::move(*vcd);
    session.vcd->SetInitialPins(board.Ports());
    session.vcd->SetEdgeLimit(line.vcdEdges);
    board.SetEdgeSink([file = session.vcd.get()](const cfsim::BusEdge& e) { file->OnEdge(e); });
  }
  return session;
}

// Makes the calls in order, reporting each as it ends, up to the first that fails. Returns the
// exit status: 0 when every call returned, 1 otherwise.
int RunCalls(const cfsim::CommandLine& line, cfsim::Machine& machine, const std::vector<cfsim::PreparedCall>& calls,
             cfsim::PulseRecorder& pulses, cfsim::VcdFile* vcd, std::vector<nlohmann::json>* callsJson) {
  cfsim::PrintBlocks(std::cout, machine);
  for (const cfsim::PreparedCall& call : calls) {
    pulses.StartCall(machine.GetBoard().Ports());
    if (vcd != nullptr) vcd->StartCall();
    cfsim::CallOutcome outcome = cfsim::RunCall(machine, call);
    outcome.pulses = pulses.Pins();
    if (vcd != nullptr) {
      const cfsim::Board& board = machine.GetBoard();
      outcome.waveformEdgesLeftOut = vcd->EndCall(outcome.result.endPs, board.Scl(), board.Sda(), board.Ports());
    }
    cfsim::PrintCall(std::cout, machine, outcome, line.showServices, line.listingPath);
    std::cout.flush();
    if (!line.jsonPath.empty()) callsJson->push_back(cfsim::CallJson(machine, outcome));
    if (!outcome.result.Returned()) return 1;
  }
  return 0;
}

// The waveform and the JSON file, when asked for.
cfsim::SimResult<> WriteFiles(const cfsim::CommandLine& line, const cfsim::Machine& machine, cfsim::VcdFile* vcd,
                              std::vector<nlohmann::json> callsJson) {
  if (vcd != nullptr) {
    if (auto finished = vcd->Finish(machine.NowPs()); !finished) return finished;
  }
  if (!line.jsonPath.empty()) {
    const nlohmann::json run = cfsim::RunJson(CFSIM_VERSION, line.listingPath, machine, std::move(callsJson));
    // Names come from the listing as they stand; bytes that are not UTF-8 become U+FFFD.
    const std::string text = run.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto written = cfconv::io::ReplaceFile(line.jsonPath, text + "\n"); !written)
      return cfsim::Failure("cannot write " + line.jsonPath + ": " + written.error().message);
  }
  return {};
}

int RunAndWrite(const cfsim::CommandLine& line, Session& session) {
  // Port pin edges go to the waveform and to the pulse figures as they happen.
  cfsim::PulseRecorder pulses(line.pulsePins, line.config.maxRecords);
  session.machine->GetBoard().Ports().SetEdgeSink([file = session.vcd.get(), &pulses](const cfsim::PinEdge& e) {
    if (file != nullptr) file->OnPinEdge(e);
    pulses.OnEdge(e);
  });
  std::vector<nlohmann::json> callsJson;
  const int status = RunCalls(line, *session.machine, session.calls, pulses, session.vcd.get(), &callsJson);
  if (auto written = WriteFiles(line, *session.machine, session.vcd.get(), std::move(callsJson)); !written)
    return Report(written.error());
  return status;
}

// With --gdb, the debugger that the run waits for before its first call.
cfsim::SimResult<std::unique_ptr<cfsim::gdb::GdbServer>> AttachDebugger(const cfsim::CommandLine& line,
                                                                        cfsim::Machine& machine) {
  if (!line.gdb) return std::unique_ptr<cfsim::gdb::GdbServer>();
  auto server = cfsim::gdb::GdbServer::WaitForDebugger(*line.gdb, machine, 0);
  if (!server) return cfconv::Unexpected(std::move(server.error()));
  machine.AttachDebugger(server->get());
  return server;
}

int Run(const cfsim::CommandLine& line) {
  auto session = Prepare(line);
  if (!session) return Report(session.error());
  auto debugger = AttachDebugger(line, *session->machine);
  if (!debugger) return Report(debugger.error());
  const int status = RunAndWrite(line, *session);
  // gdb sees the run end with cfsim's exit status.
  if (*debugger) (*debugger)->Exit(status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = cfsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) return Report(parsed.error());
  switch (parsed->action) {
    case cfsim::CommandAction::Help: std::cout << cfsim::HelpText(); return 0;
    case cfsim::CommandAction::Version: std::cout << "cfsim " << CFSIM_VERSION << "\n"; return 0;
    case cfsim::CommandAction::Run: break;
  }
  return Run(parsed->line);
}

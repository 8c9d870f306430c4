// cfsim: runs the functions of a CFunction listing in an emulated PIC32 with a simulated host,
// I2C bus and FT6206 touch controller, and reports what they did.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/register_values.h"
#include "cli/terminal_text.h"
#include "devices/i2c_register_device.h"
#include "engine/call_runner.h"
#include "engine/fault_text.h"
#include "engine/machine.h"
#include "file_writer.h"
#include "gdb/gdb_server.h"
#include "listing/listing_reader.h"
#include "listing/text_file.h"
#include "reports/code_map.h"
#include "reports/coverage.h"
#include "reports/execution_tally.h"
#include "reports/json_report.h"
#include "reports/profile.h"
#include "reports/report.h"
#include "reports/vcd.h"
#include "source/call_checks.h"
#include "source/image_source.h"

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

// The listing: read from LISTING, or made from the image in its place as cfconv-cli would.
cfsim::SimResult<cfsim::Listing> ReadListingOrImage(const cfsim::CommandLine& line) {
  if (!cfsim::IsElfFile(line.listingPath)) {
    if (line.join) return cfsim::UsageError("--join converts an image given in LISTING's place, and " + line.listingPath +
                                            " is no ELF image");
    auto listing = cfsim::ReadListingFile(line.listingPath);
    if (!listing) return cfconv::Unexpected(cfsim::InFile(line.listingPath, listing.error()));
    return listing;
  }
  auto converted = cfsim::ConvertImage(line.listingPath, line.join);
  if (!converted) return cfconv::Unexpected(std::move(converted.error()));
  for (const std::string& warning : converted->warnings)
    std::cerr << "cfsim: " << line.listingPath << ": " << warning << "\n";
  return std::move(converted->listing);
}

// The image behind the blocks, when there is one, and where its blocks lie.
struct AttachedImage {
  cfsim::ImageSource source;
  cfsim::ImageMatch match;
  std::shared_ptr<cfsim::ImageAddresses> addresses = std::make_shared<cfsim::ImageAddresses>();
};

// Matches the blocks with the image: its records then serve the machine's messages and its
// functions the calls. Blocks that are all the image's lie as the image lays them out. A block
// of the image's names that is not its code is a warning (a stale build); blocks of other
// CFunctions of a program simply have no C places.
cfsim::SimResult<std::optional<AttachedImage>> AttachImage(const cfsim::CommandLine& line,
                                                          std::vector<cfsim::ListingBlock>& blocks,
                                                          cfsim::MachineConfig& config) {
  const std::string& path = !line.elfPath.empty() ? line.elfPath : cfsim::IsElfFile(line.listingPath) ? line.listingPath : "";
  if (path.empty()) return std::optional<AttachedImage>{};
  auto source = cfsim::ImageSource::Open(path);
  if (!source) return cfconv::Unexpected(std::move(source.error()));
  AttachedImage image{std::move(*source), {}};
  image.match = image.source.Match(blocks);
  if (!image.match.staleBlock.empty() || !image.match.Any()) {
    std::cout.flush();
    const std::string block = image.match.staleBlock.empty() ? blocks.front().name : image.match.staleBlock;
    std::cerr << "cfsim: warning: " << path << ": its code differs from block " << block << " of "
              << line.listingPath << " (a stale build?): no C source lines are shown from it\n";
    return std::optional<AttachedImage>{};
  }
  image.source.AddImageFunctions(blocks, image.match);
  if (image.match.All()) {
    for (const auto& offset : image.match.blockOffsets) config.blockOffsets.push_back(*offset);
  }
  config.codePlace = image.source.Lookup(image.addresses);
  return std::optional<AttachedImage>(std::move(image));
}

// Where the machine put the image's blocks.
void PlaceImageBlocks(AttachedImage& image, const cfsim::Machine& machine) {
  for (std::size_t b = 0; b < machine.Blocks().size() && b < image.match.blockOffsets.size(); ++b) {
    if (!image.match.blockOffsets[b]) continue;
    const cfsim::BlockPlace& place = machine.Place(b);
    image.addresses->blocks.push_back({place.start, place.end, image.source.TextAddress() + *image.match.blockOffsets[b]});
  }
}

// What a run works with: the machine with the listing loaded and the board set up, the calls
// resolved against it, and the waveform file when one is asked for.
struct Session {
  std::unique_ptr<cfsim::Machine> machine;
  std::vector<cfsim::PreparedCall> calls;
  std::unique_ptr<cfsim::VcdFile> vcd;
  std::optional<AttachedImage> image;
  // With --profile or --coverage: what each loaded word is, and the counts of the run.
  std::unique_ptr<cfsim::CodeMap> codeMap;
  std::unique_ptr<cfsim::ExecutionTally> tally;
};

// With --profile or --coverage, the counts the machine keeps as it runs, over the image's
// records. Without an image (or with one of other code, or without line records) there are no
// C lines to count: that is said before anything runs.
cfsim::SimResult<> AttachTally(const cfsim::CommandLine& line, Session& session) {
  if (line.profilePath.empty() && line.coveragePath.empty()) return {};
  const char* option = line.profilePath.empty() ? "--coverage" : "--profile";
  if (line.elfPath.empty() && !cfsim::IsElfFile(line.listingPath))
    return cfsim::UsageError(std::string(option) +
                             " counts C lines, which only the image has: give it with --elf IMAGE or in LISTING's place");
  const std::string& path = line.elfPath.empty() ? line.listingPath : line.elfPath;
  if (!session.image) return cfsim::Failure(std::string("no ") + option + ": " + path + " is not the code of " + line.listingPath);
  if (!session.image->source.Records().HasLines())
    return cfsim::Failure(std::string("no ") + option + ": " + path +
                          " has no line records (compile it with -g, as add_cfunction does)");
  session.codeMap = std::make_unique<cfsim::CodeMap>(
      cfsim::CodeMap::Build(*session.machine, session.image->source.Records(), *session.image->addresses));
  session.tally = std::make_unique<cfsim::ExecutionTally>(*session.codeMap);
  session.machine->AttachObserver(session.tally.get());
  return {};
}

cfsim::SimResult<Session> Prepare(const cfsim::CommandLine& line) {
  auto listing = ReadListingOrImage(line);
  if (!listing) return cfconv::Unexpected(std::move(listing.error()));
  auto blocks = SelectBlocks(line, std::move(listing->blocks));
  if (!blocks) return cfconv::Unexpected(std::move(blocks.error()));
  cfsim::MachineConfig config = line.config;
  auto image = AttachImage(line, *blocks, config);
  if (!image) return cfconv::Unexpected(std::move(image.error()));
  auto machine = cfsim::Machine::Create(*blocks, config);
  if (!machine) return cfconv::Unexpected(std::move(machine.error()));
  if (*image) PlaceImageBlocks(**image, **machine);
  Session session{std::move(*machine), {}, nullptr, std::move(*image), nullptr, nullptr};
  auto calls = cfsim::PrepareCalls(*session.machine, line.calls);
  if (!calls) return cfconv::Unexpected(std::move(calls.error()));
  session.calls = std::move(*calls);
  if (auto counted = AttachTally(line, session); !counted) return cfconv::Unexpected(std::move(counted.error()));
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

// What the image's records find wrong with a BASIC call before it runs: warnings at its start.
std::vector<cfsim::CallWarning> RecordChecks(const AttachedImage* image, const cfsim::Machine& machine,
                                             const cfsim::PreparedCall& call) {
  std::vector<cfsim::CallWarning> warnings;
  if (image == nullptr || !call.basic) return warnings;
  const std::optional<std::uint32_t> at = image->addresses->ToImage(call.address);
  if (!at) return warnings;
  for (cfsim::RecordWarning& w : cfsim::CheckBasicCall(image->source.Records(), *at, call, machine.Config().floatFormat))
    warnings.push_back(cfsim::CallWarning{machine.NowPs(), std::move(w.text), std::nullopt, std::move(w.place)});
  return warnings;
}

// Makes the calls in order, reporting each as it ends, up to the first that fails. Returns the
// exit status: 0 when every call returned, 1 otherwise.
int RunCalls(const cfsim::CommandLine& line, cfsim::Machine& machine, const std::vector<cfsim::PreparedCall>& calls,
             cfsim::PulseRecorder& pulses, cfsim::VcdFile* vcd, std::vector<nlohmann::json>* callsJson,
             const AttachedImage* image) {
  cfsim::PrintBlocks(std::cout, machine);
  for (const cfsim::PreparedCall& call : calls) {
    if (!std::cout) return 1;  // the report cannot be written: the run ends here, and says why
    pulses.StartCall(machine.GetBoard().Ports());
    if (vcd != nullptr) vcd->StartCall();
    std::vector<cfsim::CallWarning> checks = RecordChecks(image, machine, call);
    cfsim::CallOutcome outcome = cfsim::RunCall(machine, call);
    outcome.result.warnings.insert(outcome.result.warnings.begin(), std::make_move_iterator(checks.begin()),
                                   std::make_move_iterator(checks.end()));
    outcome.pulses = pulses.Pins();
    if (vcd != nullptr) {
      const cfsim::Board& board = machine.GetBoard();
      outcome.waveformEdgesLeftOut = vcd->EndCall(outcome.result.endPs, board.Scl(), board.Sda(), board.Ports());
    }
    errno = 0;
    cfsim::PrintCall(std::cout, machine, outcome, line.showServices, line.listingPath);
    std::cout.flush();
    if (!line.jsonPath.empty()) callsJson->push_back(cfsim::CallJson(machine, outcome));
    if (!outcome.result.Returned()) return 1;
  }
  return 0;
}

// The profile and the coverage file, when asked for: of every call that ran.
cfsim::SimResult<> WriteCounts(const cfsim::CommandLine& line, const cfsim::Machine& machine,
                               const cfsim::ExecutionTally* tally) {
  if (tally == nullptr) return {};
  auto write = [](const std::string& path, const std::string& text) -> cfsim::SimResult<> {
    if (auto written = cfconv::io::ReplaceFile(path, text); !written)
      return cfsim::Failure("cannot write " + path + ": " + written.error().message);
    return {};
  };
  if (!line.profilePath.empty()) {
    const cfsim::ProfileHeader header{std::string("cfsim ") + CFSIM_VERSION, "cfsim " + line.listingPath,
                                      machine.CpuClock()};
    if (auto written = write(line.profilePath, cfsim::CallgrindProfile(*tally, header)); !written) return written;
  }
  if (!line.coveragePath.empty()) return write(line.coveragePath, cfsim::LcovTracefile(*tally, ""));
  return {};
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
  const int status = RunCalls(line, *session.machine, session.calls, pulses, session.vcd.get(), &callsJson,
                              session.image ? &*session.image : nullptr);
  if (auto written = WriteFiles(line, *session.machine, session.vcd.get(), std::move(callsJson)); !written)
    return Report(written.error());
  if (auto written = WriteCounts(line, *session.machine, session.tally.get()); !written) return Report(written.error());
  return status;
}

// With --gdb, the debugger that the run waits for before its first call. With an image, gdb's
// symbols move by the distance from the image's text to where cfsim loaded it.
cfsim::SimResult<std::unique_ptr<cfsim::gdb::GdbServer>> AttachDebugger(const cfsim::CommandLine& line,
                                                                        const Session& session) {
  if (!line.gdb) return std::unique_ptr<cfsim::gdb::GdbServer>();
  cfsim::Machine& machine = *session.machine;
  if (!session.image) {
    std::cerr << "cfsim: warning: " << line.listingPath << ": no image (--elf IMAGE, or the image in LISTING's place): "
              << "gdb finds the image's symbols where it was linked, not where cfsim loads the code ("
              << cfsim::Hex32(machine.Place(0).start) << ")\n";
  }
  // Every block of the image lies as the image has it, the same distance from its place there
  // (when only some of a program's blocks are the image's, the first of them gives it).
  std::int64_t offset = 0;
  if (session.image && !session.image->addresses->blocks.empty()) {
    const cfsim::LoadedBlock& first = session.image->addresses->blocks.front();
    offset = std::int64_t{first.start} - first.imageStart;
  }
  auto server = cfsim::gdb::GdbServer::WaitForDebugger(*line.gdb, machine, offset);
  if (!server) return cfconv::Unexpected(std::move(server.error()));
  machine.AttachDebugger(server->get());
  return server;
}

int Run(const cfsim::CommandLine& line) {
  auto session = Prepare(line);
  if (!session) return Report(session.error());
  auto debugger = AttachDebugger(line, *session);
  if (!debugger) return Report(debugger.error());
  const int status = RunAndWrite(line, *session);
  // gdb sees the run end with cfsim's exit status.
  if (*debugger) (*debugger)->Exit(status);
  return status;
}

// Standard output carries the report (or the help): a write of it that failed, on a full disk
// say, fails the run, whatever the calls did.
int FinishOutput(int status) {
  std::cout.flush();
  const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return status;
  const int error = errno;  // the failed write's, as no other call fails between it and here
  std::cerr << "cfsim: cannot write to standard output: " << (error != 0 ? std::strerror(error) : "write error")
            << "\n";
  return 1;
}

int Dispatch(int argc, char** argv) {
  const auto parsed = cfsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) return Report(parsed.error());
  switch (parsed->action) {
    case cfsim::CommandAction::Help: errno = 0; std::cout << cfsim::HelpText(); return 0;
    case cfsim::CommandAction::Version: errno = 0; std::cout << "cfsim " << CFSIM_VERSION << "\n"; return 0;
    case cfsim::CommandAction::Run: break;
  }
  return Run(parsed->line);
}

}  // namespace

int main(int argc, char** argv) {
  const cfsim::EscapedControls escapedOut(std::cout), escapedErr(std::cerr);
  const int status = Dispatch(argc, argv);
  return FinishOutput(status);
}

// Runs arbitrary bytes as a cfsim listing: the listing reader, then every block loaded and its
// entry called with a small instruction budget, once with the waits on the core timer skipped
// and once without. Whatever the input, nothing may crash, a call ends within its budget, and
// the two runs agree wherever both end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/machine.h"
#include "listing/listing_reader.h"

namespace {

// One line per call, and whether the call ran out (a limit, or a wait that can never end).
struct Run {
  std::vector<std::string> calls;
  std::vector<bool> ranOut;
  bool made = false;
};

Run RunBlocks(const cfsim::Listing& listing, bool skip) {
  cfsim::MachineConfig config;
  config.maxInstructions = 20'000;
  config.timeLimitPs = 20'000'000'000;  // 20 ms
  config.maxRecords = 200;
  config.skipWaits = skip;
  config.device.mode = cfsim::DeviceMode::Stretching;
  config.device.stretchPs = 3'000'000;
  auto made = cfsim::Machine::Create(listing.blocks, config);
  Run run;
  if (!made) return run;
  std::unique_ptr<cfsim::Machine> m = std::move(*made);
  run.made = true;
  m->SetOptionByte(cfsim::kOptionLcdCd, 5);
  m->SetOptionByte(cfsim::kOptionLcdReset, 6);
  for (std::size_t b = 0; b < m->Blocks().size() && b < 4; ++b) {
    for (bool basic : {true, false}) {
      cfsim::CallResult r = m->Call(m->Place(b).entry, {cfsim::CallArg{basic, 5}, cfsim::CallArg{basic, 6}});
      // A block the emulator translated at once may run past the budget by one block's length.
      if (r.emulatedInstructions > config.maxInstructions + 1024) __builtin_trap();
      if (m->GetBoard().Services().size() - r.firstService > config.maxRecords) __builtin_trap();
      run.ranOut.push_back(r.ranOut);
      run.calls.push_back(std::to_string(r.v0) + " " + std::to_string(r.v1) + " " + std::to_string(r.instructions) + " " +
                   std::to_string(r.endPs) + " " + std::to_string(m->GetBoard().ServiceCount()) + " " + (r.fault ? r.fault->message : ""));
      if (r.ranOut) return run;
    }
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto listing = cfsim::ReadListing(text);
  if (!listing.has_value() || listing->blocks.empty()) return 0;
  const Run skipped = RunBlocks(*listing, true);
  const Run everyInstruction = RunBlocks(*listing, false);
  if (skipped.made != everyInstruction.made) __builtin_trap();
  // Skipping and running every instruction agree wherever both end: a wait skipped past the
  // instruction budget, or one that can never end, ends otherwise when every turn runs, and what
  // follows it may differ.
  for (std::size_t i = 0;; ++i) {
    const bool skippedEnd = i == skipped.calls.size(), everyEnd = i == everyInstruction.calls.size();
    if (skippedEnd || everyEnd) {
      if (skippedEnd != everyEnd) __builtin_trap();
      break;
    }
    if (skipped.ranOut[i] || everyInstruction.ranOut[i]) break;
    if (skipped.calls[i] != everyInstruction.calls[i]) __builtin_trap();
  }
  return 0;
}

// Runs arbitrary bytes as a cfsim listing: the listing reader, then every block loaded and its
// entry called with a small instruction budget, once with the waits on the core timer skipped
// and once without. Whatever the input, nothing may crash, a call ends within its budget, and
// the two runs agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/machine.h"
#include "listing/listing_reader.h"

namespace {

struct Run {
  std::string trace;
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
      if (r.instructions > config.maxInstructions + 1024) __builtin_trap();
      if (m->GetBoard().Services().size() - r.firstService > config.maxRecords) __builtin_trap();
      run.trace += std::to_string(r.v0) + " " + std::to_string(r.v1) + " " + std::to_string(r.instructions) + " " +
                   std::to_string(r.endPs) + " " + std::to_string(m->GetBoard().ServiceCount()) + " " + (r.fault ? r.fault->message : "") + "\n";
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
  if (skipped.made != everyInstruction.made || skipped.trace != everyInstruction.trace) __builtin_trap();
  return 0;
}

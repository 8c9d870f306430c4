// A probe listing run under cfsim: its loops run_NAME(in, out, count) take pairs of bit patterns
// as a BASIC INTEGER array and write one result per pair into a second one, so that one emulator
// call checks a thousand arguments.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/machine.h"
#include "sim_test_util.h"

namespace toolkittest {

using BitPair = std::pair<std::uint64_t, std::uint64_t>;

class ProbeRunner {
 public:
  static constexpr std::size_t kBatch = 1024;  // pairs per emulator call: 24 KB of arrays, within cfsim's 32 KB

  explicit ProbeRunner(const char* listingPath) {
    auto read = cfsim::ReadListingFile(listingPath);
    if (!read) {
      error_ = read.error().message;
      return;
    }
    listing_ = std::move(*read);
    cfsim::MachineConfig config;
    // The arrays fill most of RAM; plain memory makes the loops fast.
    config.allowedRam.push_back(cfsim::AddressRange{0, cfsim::kRamSize});
    auto made = cfsim::Machine::Create(listing_.blocks, config);
    if (!made) {
      error_ = made.error().message;
      return;
    }
    machine_ = std::move(*made);
  }
  // Why the probe could not be loaded, "" when it was.
  const std::string& Error() const { return error_; }

  // run_<probe>'s results for the pairs, in order; empty, with the fault, when a call faulted.
  std::vector<std::uint64_t> Run(const std::string& probe, const std::vector<BitPair>& pairs, std::string* fault) {
    std::vector<std::uint64_t> results;
    for (std::size_t start = 0; start < pairs.size(); start += kBatch) {
      const std::size_t count = std::min(kBatch, pairs.size() - start);
      cfsim::BasicValue in;
      in.type = cfsim::BasicType::IntegerArray;
      for (std::size_t i = start; i < start + count; ++i) {
        in.integers.push_back(static_cast<std::int64_t>(pairs[i].first));
        in.integers.push_back(static_cast<std::int64_t>(pairs[i].second));
      }
      cfsim::BasicValue out;
      out.type = cfsim::BasicType::IntegerArray;
      out.integers.assign(count, 0);
      cfsim::CallResult r =
          machine_->Call("run_" + probe, {cfsim::CallArg(std::move(in)), cfsim::CallArg(std::move(out)),
                                          cfsim::CallArg{false, static_cast<std::int64_t>(count)}});
      if (!r.Returned()) {
        *fault = cfsim::FaultOf(r);
        return {};
      }
      for (std::int64_t v : r.arguments[1].integers) results.push_back(static_cast<std::uint64_t>(v));
    }
    return results;
  }

 private:
  std::string error_;
  cfsim::Listing listing_;
  std::unique_ptr<cfsim::Machine> machine_;
};

}  // namespace toolkittest

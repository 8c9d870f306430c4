// What one call of a probe's one_NAME(x, y) costs under cfsim: its instructions less the probe's
// own (one_none, which calls a function of two instructions), so that the count runs from the
// function's first instruction to its return. The operands are bit patterns, a wide one passed
// as two 32-bit halves, low half first, as o32 passes a double or a long long.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/machine.h"
#include "listing/listing_reader.h"

namespace benchfloat {

class ProbeMeter {
 public:
  // The probe listing's first block; a line naming program and an exit when it cannot be loaded.
  ProbeMeter(const char* program, const char* listing) : program_(program) {
    auto read = cfsim::ReadListingFile(listing);
    if (!read || read->blocks.empty()) {
      std::fprintf(stderr, "%s: cannot read %s\n", program, listing);
      std::exit(1);
    }
    auto made = cfsim::Machine::Create(read->blocks[0], cfsim::MachineConfig{});
    if (!made) {
      std::fprintf(stderr, "%s: %s\n", program, made.error().message.c_str());
      std::exit(1);
    }
    machine_ = std::move(*made);
    base_ = Count("none", false, 0, 0) - 2;
  }

  std::uint64_t Cost(const std::string& name, bool wide, std::uint64_t a, std::uint64_t b) {
    return Count(name, wide, a, b) - base_;
  }

 private:
  std::uint64_t Count(const std::string& name, bool wide, std::uint64_t a, std::uint64_t b) {
    std::vector<cfsim::CallArg> args;
    for (std::uint64_t v : {a, b}) {
      args.push_back(cfsim::CallArg{false, static_cast<std::int64_t>(v & 0xFFFFFFFF)});
      if (wide) args.push_back(cfsim::CallArg{false, static_cast<std::int64_t>(v >> 32)});
    }
    cfsim::CallResult r = machine_->Call("one_" + name, args);
    if (!r.Returned()) {
      std::fprintf(stderr, "%s: one_%s: %s\n", program_, name.c_str(), r.fault->message.c_str());
      std::exit(1);
    }
    return r.instructions;
  }

  const char* program_;
  std::unique_ptr<cfsim::Machine> machine_;
  std::uint64_t base_ = 0;
};

}  // namespace benchfloat

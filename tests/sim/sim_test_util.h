// Helpers shared by the simulator tests: reading listings built into the test tree, machines of
// a few words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/machine.h"
#include "listing/listing_reader.h"
#include "mips_words.h"

// ReadListingFile (listing_reader.h) reads the listings the build made.

namespace cfsim {

// What ended a call early, "" when it returned.
inline std::string FaultOf(const CallResult& r) { return r.fault ? r.fault->message : ""; }

// The integer value of every argument as the call left it.
inline std::vector<std::int64_t> IntegersOf(const CallResult& r) {
  std::vector<std::int64_t> integers;
  for (const BasicValue& v : r.arguments) integers.push_back(v.integer);
  return integers;
}

// A machine that holds one block of these words, named name and entered at its first word;
// nullptr, after a failed expectation, when it cannot be made.
inline std::unique_ptr<Machine> MachineOfWords(const std::string& name, std::vector<std::uint32_t> words,
                                               const MachineConfig& config = {}) {
  ListingBlock block;
  block.name = name;
  block.words = std::move(words);
  auto made = Machine::Create(block, config);
  EXPECT_TRUE(made) << made.error().message;
  return made ? std::move(*made) : nullptr;
}

// The same for a body of code, which returns through the jr ra (and its delay slot) put after it.
inline std::unique_ptr<Machine> MachineOfBody(const std::string& name, std::vector<std::uint32_t> body,
                                              const MachineConfig& config = {}) {
  body.push_back(mipsword::kJrRa);
  body.push_back(mipsword::kNop);
  return MachineOfWords(name, std::move(body), config);
}

}  // namespace cfsim

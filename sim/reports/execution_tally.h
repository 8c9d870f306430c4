// The counts behind a profile and a coverage count, kept as the machine runs: how often each
// loaded word ran, the cycles spent in no instruction (host services), and the calls between
// functions with what each cost in all. It follows calls and returns from the blocks alone: a
// block that ends with a linking jump and its delay slot makes a call that returns where the
// block ended. The work per block does not grow with the code.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/execution_observer.h"
#include "reports/code_map.h"

namespace cfsim {

// The calls from one call site to one callee, and what they cost with everything they called.
struct CallEdge {
  std::uint32_t site = 0;    // the word of the linking jump
  std::uint32_t callee = 0;  // the word execution went to
  std::uint64_t calls = 0;
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;
};

class ExecutionTally final : public ExecutionObserver {
 public:
  explicit ExecutionTally(const CodeMap& map);

  void CallStarted(std::uint32_t address) override;
  void BlockRan(std::uint32_t address, std::uint32_t words) override;
  void BlockCut(std::uint32_t address, std::uint32_t words) override;
  void ExtraCycles(std::uint64_t cycles) override;
  void TurnsRepeated(std::span<const WordRun> turn, std::uint64_t turns, std::uint64_t instructions,
                     std::uint64_t cycles) override;
  void CallEnded() override;

  // What the counts say, once the run is over.
  struct Counts {
    std::vector<std::uint64_t> runs;         // by word: how often it ran
    std::vector<std::uint64_t> extraCycles;  // by word: cycles beyond its instructions
    std::vector<std::uint64_t> calls;        // by word: calls that went there (the host's too)
    std::vector<CallEdge> edges;             // by site, then callee
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
  };
  Counts Totals() const;
  const CodeMap& Map() const { return map_; }

 private:
  struct Frame {
    std::uint32_t returnAddress;
    std::uint32_t site;
    std::uint32_t callee;
    std::uint64_t weight;  // calls it stands for (a skipped wait's turns stand for many)
    std::uint64_t instructions;  // the totals when it was made
    std::uint64_t cycles;
  };
  void Arrive(std::uint32_t address, std::uint32_t words, std::uint64_t weight);
  void AddRuns(std::uint32_t index, std::uint32_t words, std::int64_t weight);
  // Ends the call of the frame on top, with the totals at its return.
  void Return(std::size_t frame, std::uint64_t instructions, std::uint64_t cycles);

  static constexpr std::size_t kMaxFrames = 100'000;
  static constexpr std::size_t kTailCalls = 64;
  const CodeMap& map_;
  std::vector<std::int64_t> runStarts_;  // by word: runs that start there less those that end there
  std::vector<std::uint64_t> extraCycles_;
  std::vector<std::uint64_t> calls_;
  std::unordered_map<std::uint64_t, CallEdge> edges_;  // by site << 32 | callee
  std::vector<Frame> frames_;
  std::uint64_t instructions_ = 0;
  std::uint64_t cycles_ = 0;
  bool inCall_ = false;
  std::uint32_t lastIndex_ = 0;  // the block charged last: its first word, its length, its end
  std::uint32_t lastWords_ = 0;
  std::uint32_t lastEnd_ = 0;
  std::uint32_t splitReturn_ = 0;  // a call whose delay slot is a block of its own returns here
};

}  // namespace cfsim

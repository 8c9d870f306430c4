#include "reports/execution_tally.h"

#include <algorithm>

namespace cfsim {

ExecutionTally::ExecutionTally(const CodeMap& map)
    : map_(map),
      runStarts_(map.Size() + 1, 0),
      extraCycles_(map.Size(), 0),
      calls_(map.Size(), 0) {}

void ExecutionTally::CallStarted(std::uint32_t) {
  inCall_ = false;
  frames_.clear();
  splitReturn_ = 0;
}

void ExecutionTally::AddRuns(std::uint32_t index, std::uint32_t words, std::int64_t weight) {
  // A run that goes past the end of its part of the map counts its rest outside.
  const std::uint32_t within = map_.WordsWithin(index, words);
  runStarts_[index] += weight;
  runStarts_[index + within] -= weight;
  if (within < words) {
    const std::uint32_t outside = map_.Outside();
    runStarts_[outside] += weight * (words - within);
    runStarts_[outside + 1] -= weight * (words - within);
  }
}

void ExecutionTally::BlockRan(std::uint32_t address, std::uint32_t words) { Arrive(address, words, 1); }

// Execution comes to a block from the one charged last: a call when that one ended with a
// linking jump and its delay slot, a return when it comes back where a call made, else a jump
// or straight on.
void ExecutionTally::Arrive(std::uint32_t address, std::uint32_t words, std::uint64_t weight) {
  const std::uint32_t index = map_.Index(address);
  const std::uint64_t instructionsBefore = instructions_, cyclesBefore = cycles_;
  instructions_ += std::uint64_t{words} * weight;
  cycles_ += std::uint64_t{words} * weight;
  AddRuns(index, words, static_cast<std::int64_t>(weight));
  auto call = [&](std::uint32_t returnAddress, std::uint32_t site) {
    calls_[index] += weight;
    // Code that links without ever returning (a bal used as a jump, in a loop) would pile up
    // frames without end: past a depth no stack of a CFunction reaches, calls go uncosted.
    if (frames_.size() < kMaxFrames)
      frames_.push_back(Frame{returnAddress, site, index, weight, instructionsBefore, cyclesBefore});
  };
  if (!inCall_) {
    inCall_ = true;
    calls_[index] += weight;
  } else if (splitReturn_ != 0 && address != lastEnd_) {
    call(splitReturn_, lastIndex_ - 1);
    splitReturn_ = 0;
  } else if (address != lastEnd_) {
    const std::uint32_t last = lastIndex_ + lastWords_ - 1;  // the block's last word
    splitReturn_ = 0;
    if (lastWords_ >= 2 && map_.Word(last - 1).links) {
      call(lastEnd_, last - 1);
    } else {
      // A return pops its frame and those of the calls that jumped on (tail calls) instead; a
      // chain of tail calls is a few deep, so only the frames on top are looked at.
      const std::size_t lowest = frames_.size() > kTailCalls ? frames_.size() - kTailCalls : 0;
      std::size_t found = 0;  // one past the frame returned from
      for (std::size_t f = frames_.size(); f > lowest && found == 0; --f)
        if (frames_[f - 1].returnAddress == address) found = f;
      // The block returned to is the caller's again.
      while (found > 0 && frames_.size() >= found) Return(frames_.size() - 1, instructionsBefore, cyclesBefore);
    }
  } else if (lastWords_ >= 1 && map_.Word(lastIndex_ + lastWords_ - 1).links) {
    // The call's delay slot is a block of its own, this one.
    splitReturn_ = address + 4;
  }
  lastIndex_ = index;
  lastWords_ = map_.WordsWithin(index, words);
  lastEnd_ = address + words * 4;
}

void ExecutionTally::Return(std::size_t frame, std::uint64_t instructions, std::uint64_t cycles) {
  const Frame& f = frames_[frame];
  CallEdge& edge = edges_[std::uint64_t{f.site} << 32 | f.callee];
  edge.site = f.site;
  edge.callee = f.callee;
  edge.calls += f.weight;
  edge.instructions += instructions - f.instructions;
  edge.cycles += cycles - f.cycles;
  frames_.resize(frame);
}

void ExecutionTally::BlockCut(std::uint32_t address, std::uint32_t words) {
  AddRuns(map_.Index(address), words, -1);
  instructions_ -= words;
  cycles_ -= words;
  if (address >= lastEnd_ - lastWords_ * 4 && address < lastEnd_) {
    lastWords_ -= std::min(lastWords_, (lastEnd_ - address) / 4);
    lastEnd_ = address;
  }
}

void ExecutionTally::ExtraCycles(std::uint64_t cycles) {
  extraCycles_[lastIndex_] += cycles;
  cycles_ += cycles;
}

// The turns run as if one turn ran with each of its counts multiplied: a turn comes back to where
// it started, so the calls it makes are the calls of every turn.
void ExecutionTally::TurnsRepeated(std::span<const WordRun> turn, std::uint64_t turns, std::uint64_t instructions,
                                   std::uint64_t cycles) {
  if (turn.empty() || turns == 0) return;
  const std::uint32_t lastIndex = lastIndex_, lastWords = lastWords_, lastEnd = lastEnd_, split = splitReturn_;
  lastIndex_ = map_.Index(turn.back().start);
  lastWords_ = map_.WordsWithin(lastIndex_, turn.back().words);
  lastEnd_ = turn.back().start + turn.back().words * 4;
  splitReturn_ = 0;
  // The cycles beyond the instructions are the host service's, when the turn calls one.
  const std::uint64_t extra = cycles > instructions ? (cycles - instructions) * turns : 0;
  bool extraTaken = false;
  std::uint64_t ran = 0;
  for (const WordRun& run : turn) {
    Arrive(run.start, run.words, turns);
    ran += run.words;
    if (!extraTaken && extra > 0 && map_.Functions()[map_.Word(lastIndex_).function].service) {
      ExtraCycles(extra);
      extraTaken = true;
    }
  }
  const std::uint32_t first = map_.Index(turn.front().start);
  if (extra > 0 && !extraTaken) {
    extraCycles_[first] += extra;
    cycles_ += extra;
  }
  // A turn too long to keep whole counts its rest at its start.
  if (ran < instructions) {
    AddRuns(first, 1, static_cast<std::int64_t>((instructions - ran) * turns));
    instructions_ += (instructions - ran) * turns;
    cycles_ += (instructions - ran) * turns;
  }
  lastIndex_ = lastIndex;
  lastWords_ = lastWords;
  lastEnd_ = lastEnd;
  splitReturn_ = split;
}

void ExecutionTally::CallEnded() {
  while (!frames_.empty()) Return(frames_.size() - 1, instructions_, cycles_);
  inCall_ = false;
}

ExecutionTally::Counts ExecutionTally::Totals() const {
  Counts c;
  const std::size_t n = map_.Size();
  c.runs.resize(n);
  std::int64_t running = 0;
  for (std::size_t i = 0; i < n; ++i) {
    running += runStarts_[i];
    c.runs[i] = static_cast<std::uint64_t>(running);
  }
  c.extraCycles = extraCycles_;
  c.calls = calls_;
  for (const auto& [key, edge] : edges_) c.edges.push_back(edge);
  std::sort(c.edges.begin(), c.edges.end(), [](const CallEdge& a, const CallEdge& b) {
    return a.site != b.site ? a.site < b.site : a.callee < b.callee;
  });
  c.instructions = instructions_;
  c.cycles = cycles_;
  return c;
}

}  // namespace cfsim

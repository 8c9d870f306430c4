#include "reports/profile.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace cfsim {
namespace {

// Simulated nanoseconds of a number of cycles, rounded to the nearest.
std::uint64_t Nanoseconds(std::uint64_t cycles, std::uint32_t hz) {
  if (hz == 0) return 0;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(cycles) * 1'000'000'000u;
  return static_cast<std::uint64_t>((scaled + hz / 2) / hz);
}

// What one function's part of the profile holds: its own cost by file and line, and its calls.
struct LineCost {
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;
};
struct FunctionPart {
  std::map<std::pair<std::uint32_t, std::uint32_t>, LineCost> lines;  // by (file, line)
  std::vector<const CallEdge*> calls;
};

class ProfileWriter {
 public:
  ProfileWriter(const CodeMap& map, std::uint32_t hz) : map_(map), hz_(hz) {}

  std::string FileName(std::uint32_t file) const { return file == kNoLine ? "???" : map_.Files()[file]; }

  // Self costs in the order they are written, each in nanoseconds as the running sum rounds
  // them, so that the lines add up to the run's time.
  std::uint64_t SelfNanoseconds(std::uint64_t cycles) {
    const std::uint64_t before = Nanoseconds(cyclesWritten_, hz_);
    cyclesWritten_ += cycles;
    return Nanoseconds(cyclesWritten_, hz_) - before;
  }

  void Function(std::uint32_t id, const FunctionPart& part, std::string& out) {
    const MappedFunction& f = map_.Functions()[id];
    out += "\nfl=" + FileName(f.file) + "\nfn=" + f.name + "\n";
    std::uint32_t current = f.file;
    auto inFile = [&](std::uint32_t file) {
      if (file == current) return;
      out += (file == f.file ? "fe=" : "fi=") + FileName(file) + "\n";
      current = file;
    };
    // Costs and calls in line order, each in the file of its line.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<const CallEdge*>> calls;
    for (const CallEdge* edge : part.calls) calls[Place(edge->site, f.file)].push_back(edge);
    auto callIt = calls.begin();
    auto writeCalls = [&](auto until) {
      for (; callIt != calls.end() && (callIt->first < until); ++callIt) {
        inFile(callIt->first.first);
        for (const CallEdge* edge : callIt->second) Call(*edge, callIt->first.second, out);
      }
    };
    for (const auto& [place, cost] : part.lines) {
      writeCalls(place);
      inFile(place.first);
      out += std::to_string(place.second) + " " + std::to_string(cost.instructions) + " " +
             std::to_string(SelfNanoseconds(cost.cycles)) + "\n";
    }
    writeCalls(std::pair<std::uint32_t, std::uint32_t>{UINT32_MAX, UINT32_MAX});
  }

  // The (file, line) of a word, in the function's file at line 0 when the records give none.
  std::pair<std::uint32_t, std::uint32_t> Place(std::uint32_t word, std::uint32_t functionFile) const {
    const std::uint32_t line = map_.Word(word).line;
    if (line == kNoLine) return {functionFile, 0};
    return {map_.Lines()[line].file, map_.Lines()[line].line};
  }

  void Call(const CallEdge& edge, std::uint32_t siteLine, std::string& out) const {
    const MappedFunction& callee = map_.Functions()[map_.Word(edge.callee).function];
    const std::uint32_t target = map_.Word(edge.callee).line;
    out += "cfi=" + FileName(callee.file) + "\ncfn=" + callee.name + "\ncalls=" + std::to_string(edge.calls) + " " +
           std::to_string(target == kNoLine ? callee.line : map_.Lines()[target].line) + "\n" +
           std::to_string(siteLine) + " " + std::to_string(edge.instructions) + " " +
           std::to_string(Nanoseconds(edge.cycles, hz_)) + "\n";
  }

 private:
  const CodeMap& map_;
  std::uint32_t hz_;
  std::uint64_t cyclesWritten_ = 0;
};

}  // namespace

std::string CallgrindProfile(const ExecutionTally& tally, const ProfileHeader& header) {
  const CodeMap& map = tally.Map();
  const ExecutionTally::Counts counts = tally.Totals();
  std::vector<FunctionPart> parts(map.Functions().size());
  ProfileWriter writer(map, header.cpuHz);
  for (std::uint32_t i = 0; i < map.Size(); ++i) {
    const std::uint64_t cycles = counts.runs[i] + counts.extraCycles[i];
    if (counts.runs[i] == 0 && cycles == 0) continue;
    const std::uint32_t function = map.Word(i).function;
    LineCost& cost = parts[function].lines[writer.Place(i, map.Functions()[function].file)];
    cost.instructions += counts.runs[i];
    cost.cycles += cycles;
  }
  for (const CallEdge& edge : counts.edges) parts[map.Word(edge.site).function].calls.push_back(&edge);

  std::string out =
      "# callgrind format\n"
      "version: 1\n"
      "creator: " + header.creator + "\n"
      "pid: 0\n"
      "cmd: " + header.command + "\n"
      "part: 1\n"
      "positions: line\n"
      "event: Ir : Instructions\n"
      "event: ns : Simulated nanoseconds\n"
      "events: Ir ns\n"
      "summary: " + std::to_string(counts.instructions) + " " +
      std::to_string(Nanoseconds(counts.cycles, header.cpuHz)) + "\n";
  for (std::uint32_t f = 0; f < parts.size(); ++f) {
    if (parts[f].lines.empty() && parts[f].calls.empty()) continue;
    writer.Function(f, parts[f], out);
  }
  return out;
}

}  // namespace cfsim

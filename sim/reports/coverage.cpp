#include "reports/coverage.h"

#include <algorithm>
#include <map>
#include <vector>

namespace cfsim {
namespace {

struct LineCount {
  std::uint64_t entries = 0;
  bool entered = false;        // it has rows where execution comes into it
  std::uint64_t mostRuns = 0;  // of the words where its rows start
};

struct FileRecord {
  std::map<std::uint32_t, LineCount> lines;              // by line
  std::map<std::uint32_t, std::uint64_t> functions;      // calls, by function
};

}  // namespace

std::string LcovTracefile(const ExecutionTally& tally, const std::string& testName) {
  const CodeMap& map = tally.Map();
  const ExecutionTally::Counts counts = tally.Totals();
  std::vector<FileRecord> files(map.Files().size());
  for (std::uint32_t i = 0; i < map.Size(); ++i) {
    const MappedWord& w = map.Word(i);
    const MappedFunction& f = map.Functions()[w.function];
    if (f.file != kNoLine && !f.service) files[f.file].functions[w.function] += counts.calls[i];
  }
  // A line is entered as often as the words ran where its statements start; a line with no
  // statement start of its own (its rows all lie inside another's) ran as often as its rows'
  // words did.
  for (const LineStart& start : map.LineStarts()) {
    const MappedLine& line = map.Lines()[start.line];
    LineCount& c = files[line.file].lines[line.line];
    const std::uint64_t runs = counts.runs[start.word];
    if (start.entry) {
      c.entries += runs;
      c.entered = true;
    }
    c.mostRuns = std::max(c.mostRuns, runs);
  }
  // Files in name order, so that two runs of the same code write them alike.
  std::vector<std::uint32_t> order;
  for (std::uint32_t f = 0; f < files.size(); ++f)
    if (!files[f].lines.empty() || !files[f].functions.empty()) order.push_back(f);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return map.Files()[a] < map.Files()[b]; });

  std::string out;
  for (std::uint32_t f : order) {
    const FileRecord& record = files[f];
    out += "TN:" + testName + "\nSF:" + map.Files()[f] + "\n";
    // Functions by the line of their definition.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> functions;  // (line, id)
    for (const auto& [id, calls] : record.functions) functions.emplace_back(map.Functions()[id].line, id);
    std::sort(functions.begin(), functions.end());
    std::size_t hit = 0;
    for (const auto& [line, id] : functions) out += "FN:" + std::to_string(line) + "," + map.Functions()[id].name + "\n";
    for (const auto& [line, id] : functions) {
      const std::uint64_t calls = record.functions.at(id);
      hit += calls > 0;
      out += "FNDA:" + std::to_string(calls) + "," + map.Functions()[id].name + "\n";
    }
    out += "FNF:" + std::to_string(functions.size()) + "\nFNH:" + std::to_string(hit) + "\n";
    hit = 0;
    for (const auto& [line, c] : record.lines) {
      const std::uint64_t count = c.entered ? c.entries : c.mostRuns;
      hit += count > 0;
      out += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
    }
    out += "LF:" + std::to_string(record.lines.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
  }
  return out;
}

}  // namespace cfsim

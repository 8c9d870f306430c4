// The CFunction check: every instruction of the text section that cannot work once the block
// runs at another address, outside the image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cfconv {

class WorkerThread;

// One section of the image, as its section header gives it.
struct ImageSection {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  bool allocated = false;   // SHF_ALLOC
  bool executable = false;  // SHF_EXECINSTR
};

// A symbol with a start address and a size (bytes; 0 when the symbol gives none).
struct CodeSymbol {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::string name;
};

// What the check reads of one image.
struct CheckInput {
  bool merge = true;  // Merge: one block of every word; Join: a block per function but main
  std::uint32_t textAddress = 0;
  std::span<const std::uint8_t> text;     // the first ".text" section's bytes
  std::vector<ImageSection> sections;     // every section of the image, in header order
  std::vector<CodeSymbol> functions;      // the accepted functions, in symbol-table order
  std::vector<CodeSymbol> objects;        // OBJECT symbols inside the text section: data, not code
  std::optional<std::uint32_t> mainAddress;
  // Other named FUNC and OBJECT symbols of any section (library routines, the start-up code,
  // variables), only to name a target in the messages; may be left empty.
  std::vector<CodeSymbol> labels;
  // More such labels, read when a message first names an address (an image can have 100 000
  // symbols and no finding); may be empty. Called at most once, on one of the check's threads.
  std::function<std::vector<CodeSymbol>()> readLabels;
};

// The addresses that the objects cover, as [begin, end) ranges merged where they meet or
// overlap, in ascending order (an end past FFFFFFFF is cut there). A word that begins inside one
// is data: the listing keeps it as it is, and the check reads no instruction there.
using DataRange = std::pair<std::uint32_t, std::uint32_t>;
std::vector<DataRange> DataRanges(std::span<const CodeSymbol> objects);

// One finding: the instruction's address, the instruction as disassembly text, and what goes
// wrong and what to do instead, in plain words (the front ends add their own prefixes).
struct CheckFinding {
  std::uint32_t address = 0;
  std::string instruction;
  std::string message;
};

// The findings a run shows with their text; past these it only counts.
inline constexpr std::size_t kShownFindings = 1000;

struct CheckReport {
  std::vector<CheckFinding> findings;  // the first findings, in address order
  std::uint64_t notShown = 0;          // how many more were found, without their text
};

// How a large text is checked beside other work: cut into at most `ranges` ranges of at least
// `minimumBytes` each (at function starts where there are some, inside long functions where
// there are none), which one thread beside the caller and the caller take one at a time. The
// findings are the same however it is cut.
struct CheckSplit {
  std::size_t ranges = 1;
  std::size_t minimumBytes = 256 << 10;
  // Every word through the full decode, none told apart as plain first: the same findings,
  // slower (the tests hold the two ways to one answer).
  bool decodeEveryWord = false;
};

// Sixteen ranges of 16 KiB or more when the caller may run on a second processor, for the
// thread beside it; one range otherwise. (One thread hides the check behind the listing on any
// text a chip can hold; more would only cost their start. Small ranges keep short the wait at
// the end for the range the other thread is on, which a busy processor can draw out.)
CheckSplit DefaultCheckSplit();

// A check that runs while its caller does other work: with `beside` it starts at once on a
// thread of its own (on a text of at least two ranges); Finish takes on whatever that thread
// has not begun and returns the report, the same as CheckCFunction's. The input must outlive
// the run. Cancel (and the destructor) lets the thread end the range it is on, and waits for it.
class CheckRun {
 public:
  CheckRun(const CheckInput& input, std::size_t shown, const CheckSplit& split, bool beside);
  // The same with a thread started ahead (WorkerThread::StartWaiting) for the work beside the
  // caller, or none; one that the text does not need is let go.
  CheckRun(const CheckInput& input, std::size_t shown, const CheckSplit& split,
           std::unique_ptr<WorkerThread> waiting);
  CheckRun(const CheckRun&) = delete;
  CheckRun& operator=(const CheckRun&) = delete;
  ~CheckRun();

  CheckReport Finish();
  void Cancel();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The first `shown` findings in address order, and the count of the rest.
CheckReport CheckCFunction(const CheckInput& input, std::size_t shown, const CheckSplit& split);
CheckReport CheckCFunction(const CheckInput& input, std::size_t shown);  // DefaultCheckSplit

// Every finding, in address order.
std::vector<CheckFinding> CheckCFunction(const CheckInput& input);

}  // namespace cfconv

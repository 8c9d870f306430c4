// Waits, skipped in one step. A wait on the core timer is a loop that starts at a read of Count
// and comes back to it with nothing changed but what it computed from the Count value: no store,
// no write of Count, at most one read of the board's inputs (a pin through the host's pin-level
// service, or a port register). One turn of such a loop is worked out here as a function of the
// Count value x, so the machine can tell in advance at which turn the loop leaves and jump there,
// with the registers as that many turns would leave them.
// A poll is a loop without Count that starts at its read of an input and comes back to it with
// every register as it was: it goes round until the input changes, which only the board can do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace cfsim {

// The Count values x with ((x - from) mod 2^32) < length; length 2^32 is every value.
struct CountRange {
  std::uint32_t from = 0;
  std::uint64_t length = 0;
  bool Holds(std::uint32_t x) const { return static_cast<std::uint32_t>(x - from) < length; }
};

// A register after one turn: a constant, x + offset, or 1 when x lies in a range and 0 if not.
struct TurnValue {
  enum class Kind : std::uint8_t { Constant, Count, Test };
  Kind kind = Kind::Constant;
  std::uint32_t value = 0;  // Constant: the value; Count: the offset
  CountRange range;         // Test
  std::uint32_t At(std::uint32_t x) const {
    if (kind == Kind::Constant) return value;
    if (kind == Kind::Count) return x + value;
    return range.Holds(x) ? 1 : 0;
  }
};

// The one read of the board's inputs that a turn may make.
struct InputRead {
  enum class Kind : std::uint8_t { None, Pin, Register };
  Kind kind = Kind::None;
  std::uint32_t index = 0;     // the turn's instruction that makes it
  std::int32_t pin = 0;        // Pin: the host's pin number
  std::uint32_t physical = 0;  // Register: where, and how many bytes
  unsigned size = 0;
  std::uint32_t value = 0;  // the answer (a pin's level, the register's bytes)
};

// Consecutive words that a turn runs: from start on, words of them.
struct WordRun {
  std::uint32_t start;
  std::uint32_t words;
};

struct TimerLoop {
  std::uint32_t instructions = 0;  // one turn, from the Count read (or the input read) up to it again
  InputRead input;
  // A turn goes round again only for x in all of these (one per branch on x).
  static constexpr std::size_t kMaxStay = 8;
  std::array<CountRange, kMaxStay> stay{};
  std::size_t stayCount = 0;
  std::array<TurnValue, 32> registers;   // after a turn, at the Count read again
  std::uint32_t written = 0;             // mask of the registers a turn writes
  // The words of the listing a turn runs lie between these (the host's stubs aside).
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  // The words a turn runs, in order, for a profile of the turns jumped over; a turn that
  // changes place more often than this keeps its first runs (complete says whether all).
  static constexpr std::size_t kMaxPath = 96;
  std::array<WordRun, kMaxPath> path;
  std::size_t pathRuns = 0;
  bool pathComplete = true;
};

// What the analysis may look at: the listing's own words, where the host's service stubs are,
// and, through the callbacks, registers, memory and services. Every read is free of side effects.
struct TimerLoopView {
  const std::uint32_t* code = nullptr;
  std::uint32_t codeAddress = 0;
  std::size_t codeWords = 0;
  std::uint32_t stubAddress = 0;  // stub i (for the slot at byte offset 4 * i) at stubAddress + i * stubSize
  std::uint32_t stubCount = 0;
  std::uint32_t stubSize = 8;
  void* context = nullptr;
  std::uint32_t (*reg)(void* context, int r) = nullptr;  // a register as it is now
  bool (*load)(void* context, std::uint32_t address, int size, std::uint32_t* value) = nullptr;
  // The answer of a service that only reads (a pin level) for this argument, if it is one.
  std::optional<std::int32_t> (*readService)(void* context, std::uint32_t slot, std::int32_t a0) = nullptr;
  // What a device register would answer now (physical address, 1, 2 or 4 bytes), if reading it
  // changes nothing.
  std::optional<std::uint32_t> (*readRegister)(void* context, std::uint32_t physical, unsigned size) = nullptr;
};

// One turn from the Count read at site into register countRegister, with the registers as they
// are now and x0 the value the read gives now. False when the loop is not such a wait.
bool AnalyzeTimerLoop(const TimerLoopView& view, std::uint32_t site, int countRegister, std::uint32_t x0,
                      TimerLoop* loop);

// One turn of a poll that starts at site: the load of a device register there, or, when site is
// the stub of the pin-level service, that call (returning to the ra it has now). True when the
// turn comes back to site with every register it wrote as it is now: the loop goes round for as
// long as its input reads the same. input, when given, is the answer the read is taken to give
// instead of the board's (to find what the loop waits for).
bool AnalyzePoll(const TimerLoopView& view, std::uint32_t site, std::optional<std::uint32_t> input, TimerLoop* loop);
// Whether, with the read giving input, the turn from site leaves the loop: it does not come back
// to site (it goes on past the loop, or to code the analysis cannot follow).
bool PollLeaves(const TimerLoopView& view, std::uint32_t site, std::uint32_t input);

// Of the bits in candidates of the value that the load of a device register at site reads, those
// the code after it looks at within a few instructions: given the other answer in such a bit, the
// code goes another way or leaves other values in the registers.
std::uint32_t BitsLookedAt(const TimerLoopView& view, std::uint32_t site, std::uint32_t value, std::uint32_t candidates);

// The Count value at turn k is base + floor((offset + k * period) / 2) mod 2^32. The first turn
// k >= 1 whose value lies outside one of the stay ranges, or limit when none comes before it.
std::uint64_t FirstLeavingTurn(const TimerLoop& loop, std::uint32_t base, std::uint64_t offset,
                               std::uint64_t period, std::uint64_t limit);

}  // namespace cfsim

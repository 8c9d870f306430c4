// Pulse timing on port pins, for drivers that make their own protocol (an LED strip, a software
// UART): per call and pin, every edge's time and the count, shortest and longest of the high and
// the low phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/port_registers.h"

namespace cfsim {

// The phases of one level between two edges within a call.
struct PhaseFigure {
  std::uint64_t count = 0;
  std::uint64_t minPs = 0;
  std::uint64_t maxPs = 0;
};

struct PinPulses {
  PortPin pin;
  bool initialLevel = false;           // at the start of the call
  std::vector<std::uint64_t> edgesPs;  // the level alternates from initialLevel at each
  std::uint64_t edgesLeftOut = 0;      // beyond the record limit, counted only
  PhaseFigure high;
  PhaseFigure low;
};

class PulseRecorder {
 public:
  PulseRecorder(std::vector<PortPin> pins, std::size_t recordLimit);
  // Forgets the last call's figures; the pins' levels now are where the new call starts.
  void StartCall(const PortRegisters& ports);
  // Edges of pins not asked for, and reports of a level that did not change, are ignored.
  void OnEdge(const PinEdge& edge);
  const std::vector<PinPulses>& Pins() const { return pins_; }
  bool Empty() const { return pins_.empty(); }

 private:
  struct State {
    bool level = false;
    bool seenEdge = false;
    std::uint64_t lastEdgePs = 0;
  };
  std::vector<PinPulses> pins_;
  std::vector<State> states_;
  std::size_t recordLimit_;
};

}  // namespace cfsim

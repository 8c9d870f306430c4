#include "devices/pulses.h"

#include <algorithm>

namespace cfsim {
namespace {

void Measure(PhaseFigure& f, std::uint64_t ps) {
  f.minPs = f.count == 0 ? ps : std::min(f.minPs, ps);
  f.maxPs = f.count == 0 ? ps : std::max(f.maxPs, ps);
  ++f.count;
}

}  // namespace

PulseRecorder::PulseRecorder(std::vector<PortPin> pins, std::size_t recordLimit) : recordLimit_(recordLimit) {
  for (PortPin pin : pins) {
    pins_.push_back(PinPulses{pin, false, {}, 0, {}, {}});
    states_.emplace_back();
  }
}

void PulseRecorder::StartCall(const PortRegisters& ports) {
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    const PortPin pin = pins_[i].pin;
    pins_[i] = PinPulses{pin, ports.Level(pin), {}, 0, {}, {}};
    states_[i] = State{ports.Level(pin), false, 0};
  }
}

// A phase counts from one edge to the next; the level before a call's first edge and after its
// last has no known length.
void PulseRecorder::OnEdge(const PinEdge& edge) {
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (pins_[i].pin != edge.pin) continue;
    State& s = states_[i];
    if (s.level == edge.level) return;
    if (s.seenEdge) Measure(s.level ? pins_[i].high : pins_[i].low, edge.timePs - s.lastEdgePs);
    s.level = edge.level;
    s.seenEdge = true;
    s.lastEdgePs = edge.timePs;
    if (pins_[i].edgesPs.size() < recordLimit_) {
      pins_[i].edgesPs.push_back(edge.timePs);
    } else {
      ++pins_[i].edgesLeftOut;
    }
    return;
  }
}

}  // namespace cfsim

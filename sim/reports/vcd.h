// Writes the bus lines and the port pins as a Value Change Dump, 1 ns timescale, while the
// edges happen.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/bus_monitor.h"
#include "devices/port_registers.h"
#include "file_writer.h"
#include "sim_error.h"

namespace cfsim {

// Turns edges into VCD text as they come: the bus lines SCL and SDA, and every port pin that a
// call drives or whose level changes (RB5 and so on). Times are whole nanoseconds; changes that
// fall into one nanosecond share its time stamp, and a signal that ends that nanosecond where it
// began it is left out, so text for a nanosecond goes out once a later edge (or Finish) closes
// it. The value changes go to out as they come; the definitions and the values at time 0 (which
// name the port pins, known only at the end) are Header, which goes before them.
class VcdWriter {
 public:
  VcdWriter(std::function<void(std::string_view)> out, bool initialScl, bool initialSda);
  // The level of every port pin at time 0, for those that show up later.
  void SetInitialPins(const PortRegisters& ports);
  void OnEdge(const BusEdge& edge);
  void OnPinEdge(const PinEdge& edge);
  // endPs: the end of the recording; a last time stamp there lets viewers and decoders see the
  // state after the last edge (a STOP as the last edge, for one).
  void Finish(std::uint64_t endPs);
  std::string Header() const;
  // A comment among the value changes, after what came before it.
  void Comment(const std::string& text);
  // Every signal at its level at time t: after edges that were not written, the waveform holds
  // the levels again.
  void Resync(std::uint64_t timePs, bool scl, bool sda, const PortRegisters& ports);

 private:
  struct Signal {
    std::string id;
    bool written;  // as written
    bool pending;  // at the end of the open nanosecond
  };
  void Change(std::size_t signal, std::uint64_t timePs, bool level);
  void CloseNanosecond();

  std::function<void(std::string_view)> out_;
  std::vector<Signal> signals_;  // SCL, SDA, then the port pins in the order they came
  std::vector<std::pair<PortPin, std::size_t>> pins_;  // a port pin's signal
  bool initialScl_, initialSda_;
  std::array<std::uint16_t, PortRegisters::kPortCount> initialPins_{};
  std::vector<std::size_t> touched_;  // the signals changed in the open nanosecond
  bool open_ = false;
  std::uint64_t openNs_ = 0;
  std::uint64_t lastNs_ = 0;
};

// A waveform file written while the calls run. It takes the file's place only when Finish
// succeeds (as the converter replaces a destination: links followed, the mode kept); until then,
// and after a failure, the file holds what it held before.
class VcdFile {
 public:
  static SimResult<std::unique_ptr<VcdFile>> Open(const std::string& path, bool initialScl, bool initialSda);
  ~VcdFile();
  void SetInitialPins(const PortRegisters& ports) { writer_.SetInitialPins(ports); }
  // Each call writes at most this many edges (bus lines and pins together); the others are
  // counted, and at the call's end the file says how many and gives every level as it is then.
  void SetEdgeLimit(std::uint64_t perCall) { edgeLimit_ = perCall; }
  void StartCall() { edgesThisCall_ = leftOut_ = 0; }
  void OnEdge(const BusEdge& edge) {
    if (Take()) writer_.OnEdge(edge);
  }
  void OnPinEdge(const PinEdge& edge) {
    if (Take()) writer_.OnPinEdge(edge);
  }
  // The edges of the call left out; when there were any, the note and the levels at endPs.
  std::uint64_t EndCall(std::uint64_t endPs, bool scl, bool sda, const PortRegisters& ports);
  SimResult<> Finish(std::uint64_t endPs);

 private:
  VcdFile(std::string path, cfconv::io::FileWriter file, std::FILE* body, bool initialScl, bool initialSda);
  void Write(std::string_view text);
  void Flush();
  bool Take() {
    if (edgesThisCall_ < edgeLimit_) {
      ++edgesThisCall_;
      return true;
    }
    ++leftOut_;
    return false;
  }

  std::uint64_t edgeLimit_ = UINT64_MAX;
  std::uint64_t edgesThisCall_ = 0;
  std::uint64_t leftOut_ = 0;

  std::string path_;
  cfconv::io::FileWriter file_;
  // The value changes while the calls run; they follow the header once it is known.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> body_;
  std::string buffer_;
  std::string failure_;  // why a write failed; "" while none has
  VcdWriter writer_;
};

}  // namespace cfsim

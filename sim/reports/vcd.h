// Writes the bus lines as a Value Change Dump, 1 ns timescale, while the edges happen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/bus_monitor.h"
#include "file_writer.h"
#include "sim_error.h"

namespace cfsim {

// Turns edges into VCD text as they come. Times are whole nanoseconds; changes that fall into
// one nanosecond share its time stamp, and a line that ends that nanosecond where it began it is
// left out, so text for a nanosecond goes out once a later edge (or Finish) closes it.
class VcdWriter {
 public:
  VcdWriter(std::function<void(std::string_view)> out, bool initialScl, bool initialSda);
  void OnEdge(const BusEdge& edge);
  // endPs: the end of the recording; a last time stamp there lets viewers and decoders see the
  // state after the last edge (a STOP as the last edge, for one).
  void Finish(std::uint64_t endPs);

 private:
  void CloseNanosecond();

  std::function<void(std::string_view)> out_;
  bool scl_, sda_;                // as written
  bool pendingScl_, pendingSda_;  // at the end of the open nanosecond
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
  void OnEdge(const BusEdge& edge) { writer_.OnEdge(edge); }
  SimResult<> Finish(std::uint64_t endPs);

 private:
  VcdFile(std::string path, cfconv::io::FileWriter file, bool initialScl, bool initialSda);
  void Write(std::string_view text);
  void Flush();

  std::string path_;
  cfconv::io::FileWriter file_;
  std::string buffer_;
  std::string failure_;  // why a write failed; "" while none has
  VcdWriter writer_;
};

}  // namespace cfsim

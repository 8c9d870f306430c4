/*
 * Builds a complete waveform in memory from a finished list of bus edges and saves it to a file.
 * VcdText writes the definitions and starting levels, then walks the edges one nanosecond at a
 * time. WriteVcd puts that text at the path and describes a failure through error, which may be
 * null.
 */
#include "vcd.h"

#include <fstream>

namespace cfsim {

std::string VcdText(bool initialScl, bool initialSda, const std::vector<BusEdge>& edges, std::uint64_t endPs) {
  std::string out;
  out += "$version cfsim $end\n";
  out += "$comment I2C bus lines SCL and SDA $end\n";
  out += "$timescale 1ns $end\n";
  out += "$scope module i2c $end\n";
  out += "$var wire 1 ! SCL $end\n";
  out += "$var wire 1 \" SDA $end\n";
  out += "$upscope $end\n";
  out += "$enddefinitions $end\n";
  out += "#0\n$dumpvars\n";
  out += initialScl ? "1!\n" : "0!\n";
  out += initialSda ? "1\"\n" : "0\"\n";
  out += "$end\n";
  // Times are whole nanoseconds; changes that fall into one nanosecond share its time stamp,
  // and a line that ends that nanosecond where it began it is left out.
  std::size_t i = 0;
  bool scl = initialScl;
  bool sda = initialSda;
  std::uint64_t lastNs = 0;
  while (i < edges.size()) {
    const std::uint64_t ns = edges[i].timePs / 1000;
    bool newScl = scl;
    bool newSda = sda;
    // Groups neighbours only, so the edges must be in time order. Edges at 5,100 and 5,900 ps both
    // belong to nanosecond 5, and the last level of each line wins.
    while (i < edges.size() && edges[i].timePs / 1000 == ns) {
      (edges[i].line == BusLine::Scl ? newScl : newSda) = edges[i].level;
      ++i;
    }
    if (newScl == scl && newSda == sda) continue;
    out += "#" + std::to_string(ns) + "\n";
    lastNs = ns;
    if (newScl != scl) out += newScl ? "1!\n" : "0!\n";
    if (newSda != sda) out += newSda ? "1\"\n" : "0\"\n";
    scl = newScl;
    sda = newSda;
  }
  if (endPs / 1000 > lastNs) out += "#" + std::to_string(endPs / 1000) + "\n";
  return out;
}

bool WriteVcd(const std::string& path, bool initialScl, bool initialSda, const std::vector<BusEdge>& edges,
              std::uint64_t endPs, std::string* error) {
  std::ofstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  f << VcdText(initialScl, initialSda, edges, endPs);
  // Closing flushes the stream, so a write that fails only then is still caught by the check
  // below.
  f.close();
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace cfsim

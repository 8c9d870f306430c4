/*
 * Builds report text as strings from host call records, bus events and the timing figures of a
 * monitor. The functions share no state and write to no stream; lists come back as one string per
 * line, without line ends or indentation, so the caller decides where and how they appear.
 */
#include "report.h"

#include <cstdio>

#include "sim_time.h"

namespace cfsim {

std::string FormatServiceCall(const ServiceCall& call) {
  std::string s = FormatTime(call.timePs) + "  " + HostServiceName(call.service) + "(";
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(call.args[static_cast<std::size_t>(i)]);
  }
  s += ")";
  if (call.hasResult) s += " = " + std::to_string(call.result);
  // With a repeat of 3 the text ends in "  x3 until " and the time from lastTimePs; the time at
  // the start of the line is timePs.
  if (call.repeat > 1) {
    s += "  x" + std::to_string(call.repeat) + " until " + FormatTime(call.lastTimePs);
  }
  return s;
}

std::vector<std::string> FormatTransfers(const std::vector<BusEvent>& events, std::size_t first) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&]() {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = first; i < events.size(); ++i) {
    const BusEvent& e = events[i];
    // An empty line means no transfer is open, so the first event gives the line its time, even
    // when it is a byte or a lost START.
    if (line.empty()) line = FormatTime(e.timePs) + "  ";
    else line += " ";
    char buf[32];
    switch (e.kind) {
      case BusEventKind::Start: line += "START"; break;
      case BusEventKind::RepeatedStart: line += "RESTART"; break;
      case BusEventKind::Stop:
        line += "STOP";
        flush();
        break;
      case BusEventKind::BrokenStart: line += "(START lost)"; break;
      case BusEventKind::BrokenStop: line += "(STOP lost)"; break;
      case BusEventKind::Byte:
        if (e.complete) {
          std::snprintf(buf, sizeof buf, "%02X%c", e.value, e.ack ? '+' : '-');
        } else {
          std::snprintf(buf, sizeof buf, "[%d bits: %X]", e.bits, e.value);
        }
        line += buf;
        break;
    }
  }
  // Events that end without a STOP still get a line; right after a STOP the line is empty and
  // flush adds nothing.
  flush();
  return lines;
}

std::vector<std::string> FormatTimingReport(const BusMonitor& monitor) {
  std::vector<std::string> lines;
  lines.push_back("parameter  minimum    smallest seen  largest seen   measured  below minimum  verdict");
  for (int i = 0; i < kTimingParameterCount; ++i) {
    const auto p = static_cast<TimingParameter>(i);
    const TimingFigure& f = monitor.Figure(p);
    char buf[200];
    // Without a measurement the smallest and largest columns show dashes, not figures.
    if (f.count == 0) {
      std::snprintf(buf, sizeof buf, "%-9s  %-9s  %-13s  %-13s  %8d  %13d  not seen", TimingParameterName(p),
                    FormatDuration(FastModeMinimumPs(p)).c_str(), "-", "-", 0, 0);
    } else {
      std::snprintf(buf, sizeof buf, "%-9s  %-9s  %-13s  %-13s  %8llu  %13llu  %s", TimingParameterName(p),
                    FormatDuration(FastModeMinimumPs(p)).c_str(), FormatDuration(f.minPs).c_str(),
                    FormatDuration(f.maxPs).c_str(), static_cast<unsigned long long>(f.count),
                    static_cast<unsigned long long>(f.violations), f.violations == 0 ? "meets fast mode" : "FAILS fast mode");
    }
    lines.push_back(buf);
  }
  return lines;
}

}  // namespace cfsim

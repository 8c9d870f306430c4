/*
 * Turns the records of a call into lines of text. PrintCall drives most of it: it writes the
 * heading, time and result itself, indents the lines it gets from FormatTransfers and
 * FormatTimingReport, and prints those of FormatPulses as they are, since they carry their own
 * indentation. The board holds services, bus events, violations and notes in lists, and the
 * CallResult gives the index where the call's part of each begins. Printing runs from there to the
 * end of the list, so a call has to be printed before anything more is recorded. The machine and
 * the outcome are read, not changed.
 */
#include "reports/report.h"

#include <cstdio>

#include "engine/fault_text.h"
#include "engine/sim_time.h"

namespace cfsim {

// A record with a repeat count stands for several calls: timePs opens the line, and a repeat of 3
// ends it with "  x3 until" and lastTimePs. A repeat of 1 adds no suffix.
std::string FormatServiceCall(const ServiceCall& call) {
  std::string s = FormatTime(call.timePs) + "  " + HostServiceName(call.service) + "(";
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(call.args[static_cast<std::size_t>(i)]);
  }
  s += ")";
  if (call.hasResult) s += " = " + std::to_string(call.result);
  if (call.repeat > 1) {
    s += "  x" + std::to_string(call.repeat) + " until " + FormatTime(call.lastTimePs);
  }
  return s;
}

// The line being built is empty between transfers, and that emptiness is what makes the next event
// open a line with its time stamp. Events before first are skipped, and a first at or past the end
// gives no lines.
std::vector<std::string> FormatTransfers(const std::vector<BusEvent>& events, std::size_t first) {
  std::vector<std::string> lines;
  std::string line;
  // An empty line is not stored, so the flush after the loop adds nothing when the last event was
  // a STOP.
  auto flush = [&]() {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = first; i < events.size(); ++i) {
    const BusEvent& e = events[i];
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
        // A complete byte ends in its ACK sign, so 0x0A acknowledged gives "0A+". One cut short
        // shows its bit count instead: three bits holding 5 give "[3 bits: 5]".
        if (e.complete) {
          std::snprintf(buf, sizeof buf, "%02X%c", e.value, e.ack ? '+' : '-');
        } else {
          std::snprintf(buf, sizeof buf, "[%d bits: %X]", e.bits, e.value);
        }
        line += buf;
        break;
    }
  }
  // Keeps a transfer that has no STOP among the events; without this its line would be lost.
  flush();
  return lines;
}

// The count is tested first because a parameter that was not measured can have zero violations
// too, and would then read as meeting the minimum.
const char* TimingVerdict(const TimingFigure& figure) {
  if (figure.count == 0) return "not seen";
  return figure.violations == 0 ? "meets fast mode" : "FAILS fast mode";
}

// The widths in the format string below match the columns of this heading, so the two have to
// change together.
std::vector<std::string> FormatTimingReport(const std::array<TimingFigure, kTimingParameterCount>& figures) {
  std::vector<std::string> lines;
  lines.push_back("parameter  minimum     smallest seen  largest seen   measured  below minimum  verdict");
  for (int i = 0; i < kTimingParameterCount; ++i) {
    const auto p = static_cast<TimingParameter>(i);
    const TimingFigure& f = figures[static_cast<std::size_t>(i)];
    const bool seen = f.count > 0;
    char buf[200];
    // The strings from FormatDuration are temporaries that live until the end of this whole
    // statement, so their c_str() pointers stay valid throughout snprintf. A parameter with no
    // measurement shows "-" for both extremes.
    std::snprintf(buf, sizeof buf, "%-9s  %-10s  %-13s  %-13s  %8llu  %13llu  %s", TimingParameterName(p),
                  FormatDuration(FastModeMinimumPs(p)).c_str(), seen ? FormatDuration(f.minPs).c_str() : "-",
                  seen ? FormatDuration(f.maxPs).c_str() : "-", static_cast<unsigned long long>(f.count),
                  static_cast<unsigned long long>(f.violations), TimingVerdict(f));
    lines.push_back(buf);
  }
  return lines;
}

namespace {

// A BASIC argument as it would be written (1.5, "text", [1,2]), a plain one as its number.
std::string ArgumentText(const CallArg& a, FloatFormat format) {
  return a.basicValue ? FormatBasicValue(*a.basicValue, format) : std::to_string(a.value);
}

std::string JoinedArguments(const std::vector<CallArg>& args, FloatFormat format) {
  std::string s;
  for (std::size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + ArgumentText(args[i], format);
  return s;
}

std::string JoinedValues(const std::vector<BasicValue>& values, FloatFormat format) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + FormatBasicValue(values[i], format);
  return s;
}

// "with BASIC integers" when every argument is one, else "with BASIC values", saying how FLOATs
// lie in RAM when a FLOAT is among them.
std::string BasicWords(const PreparedCall& call, FloatFormat format) {
  // An argument without a BASIC value counts as an integer, and a call without arguments leaves
  // integers true. An INTEGER with a STRING clears integers but leaves floats false, which gives "
  // with BASIC values" and no word on how FLOATs are kept.
  bool integers = true;
  bool floats = false;
  for (const CallArg& a : call.args) {
    const BasicType t = a.basicValue ? a.basicValue->type : BasicType::Integer;
    integers = integers && t == BasicType::Integer;
    floats = floats || t == BasicType::Float || t == BasicType::FloatArray;
  }
  if (integers) return " with BASIC integers";
  if (!floats) return " with BASIC values";
  return format == FloatFormat::Single ? " with BASIC values (FLOATs as 32-bit floats)"
                                       : " with BASIC values (FLOATs as 64-bit doubles)";
}

// Callers pass the title with the first entry of a list and null with the later ones, so a heading
// appears once, and not at all when the list is empty.
void PrintTimed(std::ostream& out, const char* title, std::uint64_t timePs, const std::string& text) {
  if (title != nullptr) out << "  " << title << ":\n";
  out << "    " << FormatTime(timePs) << "  " << text << "\n";
}

// A note's text with the C place of the instruction that led to it, when the records give one.
std::string WithPlace(const Machine& machine, const BoardNote& note) {
  if (!note.instruction) return note.text;
  const std::optional<CodePlace> place = machine.CodePlaceAt(*note.instruction);
  return place && !place->text.empty() ? note.text + " (" + place->text + ")" : note.text;
}

}  // namespace

std::vector<std::string> FormatPulses(const std::vector<PinPulses>& pins) {
  std::vector<std::string> lines;
  if (pins.empty()) return lines;
  lines.push_back("  pulses (phases between two edges of the call):");
  // Three decimals keep the full picosecond: 850500 ps gives "850.500".
  auto ns = [](std::uint64_t ps) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ps) / 1e3);
    return std::string(buf);
  };
  // The range is left out when no phase was counted, as the two extremes then have nothing to
  // show.
  auto phases = [&](const char* level, const PhaseFigure& f) {
    std::string text = std::string(level) + " " + std::to_string(f.count);
    if (f.count > 0) text += ", " + ns(f.minPs) + " .. " + ns(f.maxPs) + " ns";
    return text;
  };
  for (const PinPulses& p : pins) {
    // Edges that were counted but not stored are added back: 100 stored and 20 left out read as
    // "120 edges".
    std::string line = "    " + PortPinName(p.pin) + "  " + std::to_string(p.edgesPs.size() + p.edgesLeftOut) + " edges, " +
                       phases("high", p.high) + "; " + phases("low", p.low);
    lines.push_back(line);
  }
  return lines;
}

void PrintBlocks(std::ostream& out, const Machine& machine) {
  for (std::size_t b = 0; b < machine.Blocks().size(); ++b) {
    const BlockPlace& p = machine.Place(b);
    out << "block " << machine.Blocks()[b].name << ": " << machine.Blocks()[b].words.size() << " words at "
        << Hex32(p.start) << ", entry " << Hex32(p.entry) << "\n";
  }
  out << "CPU clock " << machine.CpuClock() << " Hz\n";
}

void PrintCall(std::ostream& out, const Machine& machine, const CallOutcome& outcome, bool showServices,
               const std::string& listingPath) {
  const PreparedCall& c = outcome.call;
  const CallResult& r = outcome.result;
  const FloatFormat format = machine.Config().floatFormat;
  // BasicWords begins with a space, so a bare comma is enough to join it to the target's text.
  out << "\ncall " << c.name << "(" << JoinedArguments(c.args, format) << ") at " << Hex32(c.address) << ", "
      << CallTargetText(c.target, machine.Blocks()[c.target.block]) << (c.basic ? "," + BasicWords(c, format) : "")
      << "\n";
  out << "  time " << FormatTime(r.startPs) << " .. " << FormatTime(r.endPs) << " ("
      << FormatDuration(r.endPs - r.startPs) << "), " << r.instructions << " instructions\n";
  // A BASIC call hands its results back through its arguments as well.
  const std::string after =
      c.basic && !c.args.empty() ? "arguments after the call: " + JoinedValues(r.arguments, format) : "";
  if (r.Returned()) {
    // A BASIC result is read as 64 bits, a plain one from v0 alone, first as a signed number and
    // then in hex: a v0 of 0xFFFFFFFE reads as -2.
    if (c.basic) {
      out << "  result " << r.Result64() << " (64-bit)" << (after.empty() ? "" : ", " + after) << "\n";
    } else {
      out << "  result " << static_cast<std::int32_t>(r.v0) << " (" << Hex32(r.v0) << ")\n";
    }
  } else {
    out << "  ERROR: " << (r.fault->line != 0 ? InFile(listingPath, *r.fault).message : r.fault->message) << "\n";
    if (!after.empty()) out << "  " << after << "\n";
  }
  for (std::size_t i = 0; i < r.warnings.size(); ++i)
    PrintTimed(out, i == 0 ? "warnings" : nullptr, r.warnings[i].timePs, r.warnings[i].text);
  out << "  stack: " << r.stackBytes << " bytes at the deepest (budget " << machine.Config().stackBytes << ")\n";
  for (const std::string& line : FormatPulses(outcome.pulses)) out << line << "\n";
  const Board& board = machine.GetBoard();
  if (showServices) {
    out << "  host calls:\n";
    for (std::size_t i = r.firstService; i < board.Services().size(); ++i)
      out << "    " << FormatServiceCall(board.Services()[i]) << "\n";
  }
  std::vector<std::string> transfers = FormatTransfers(board.Monitor().Events(), r.firstEvent);
  out << "  bus:" << (transfers.empty() ? " nothing" : "") << "\n";
  for (const std::string& t : transfers) out << "    " << t << "\n";
  const auto& violations = board.Monitor().Violations();
  for (std::size_t i = r.firstViolation; i < violations.size(); ++i)
    PrintTimed(out, i == r.firstViolation ? "bus problems" : nullptr, violations[i].timePs, violations[i].text);
  const auto& notes = board.Notes();
  for (std::size_t i = r.firstNote; i < notes.size(); ++i)
    PrintTimed(out, i == r.firstNote ? "pin notes" : nullptr, notes[i].timePs, WithPlace(machine, notes[i]));
  // Without this line the shortened lists above would read as complete.
  if (r.leftOut.Total() > 0) {
    const Board::LeftOut& l = r.leftOut;
    out << "  records left out beyond the limit of a call: " << l.services << " host calls, " << l.events
        << " bus events, " << l.edges << " line edges, " << l.violations << " bus problems, " << l.notes
        << " pin notes\n";
  }
  // This count is kept apart from leftOut, so either message can appear without the other.
  if (outcome.waveformEdgesLeftOut > 0) {
    out << "  waveform: " << outcome.waveformEdgesLeftOut
        << " edges of this call left out of the VCD file beyond the limit of a call (--vcd-edges)\n";
  }
  if (outcome.usedBus) {
    out << "  bus timing (fast mode):\n";
    for (const std::string& line : FormatTimingReport(outcome.figures)) out << "    " << line << "\n";
  }
}

}  // namespace cfsim

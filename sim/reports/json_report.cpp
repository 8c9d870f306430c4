/*
 * Writes calls and the run around them as JSON. CallJson builds one call's object from its outcome
 * and from the board's logs, which hold more than one call's records: the result gives the index
 * where this call's begin, and the helpers read from there to the log's present end. A call
 * therefore has to be written before another one adds to those logs. RunJson then wraps the
 * finished call objects with the machine's blocks and settings. Figures that were not measured and
 * places that are not known become null, so that a reader can tell them from a real 0.
 */
#include "reports/json_report.h"

#include <cmath>

#include "reports/report.h"

namespace cfsim {
namespace {

using nlohmann::json;

// A service without a result gets no result key at all, rather than a null one. Of the args array,
// the first argCount entries are written.
json ServiceJson(const ServiceCall& s) {
  json j = {{"time_ps", s.timePs}, {"service", HostServiceName(s.service)}, {"args", json::array()}};
  for (int i = 0; i < s.argCount; ++i) j["args"].push_back(s.args[static_cast<std::size_t>(i)]);
  if (s.hasResult) j["result"] = s.result;
  j["repeat"] = s.repeat;
  j["last_time_ps"] = s.lastTimePs;
  return j;
}

// Bus events grouped into transfers from START to STOP; the first byte after a START or a
// repeated START is an address byte.
json TransfersJson(const std::vector<BusEvent>& events, std::size_t first) {
  json transfers = json::array();
  json current;
  // Starts false, so a byte that comes before any START in the range is written as data.
  bool addressNext = false;
  auto flush = [&]() {
    if (!current.is_null()) transfers.push_back(current);
    // A null current means that no transfer is open; the loop and the next flush both test for it.
    current = json();
  };
  for (std::size_t i = first; i < events.size(); ++i) {
    const BusEvent& e = events[i];
    // Whatever event comes first opens the transfer, so one can also begin with a lost START or a
    // lone byte.
    if (current.is_null()) current = {{"start_ps", e.timePs}, {"events", json::array()}};
    json j = {{"time_ps", e.timePs}};
    switch (e.kind) {
      case BusEventKind::Start:
        j["kind"] = "start";
        addressNext = true;
        break;
      case BusEventKind::RepeatedStart:
        // The open transfer goes on: a write followed by a repeated START and a read is one
        // transfer with two address bytes.
        j["kind"] = "restart";
        addressNext = true;
        break;
      case BusEventKind::Stop: j["kind"] = "stop"; break;
      case BusEventKind::BrokenStart: j["kind"] = "start_lost"; break;
      case BusEventKind::BrokenStop: j["kind"] = "stop_lost"; break;
      case BusEventKind::Byte:
        if (!e.complete) {
          j["kind"] = "partial";
          j["bits"] = e.bits;
          j["value"] = e.value;
        } else if (addressNext) {
          j["kind"] = "address";
          // The address is the upper seven bits and the lowest bit is the direction: byte 0xA1
          // gives address 0x50 with read true.
          j["address"] = e.value >> 1;
          j["read"] = (e.value & 1) != 0;
          j["byte"] = e.value;
          j["ack"] = e.ack;
        } else {
          j["kind"] = "data";
          j["byte"] = e.value;
          j["ack"] = e.ack;
        }
        // A partial byte uses up the address position as well, so the byte after it is written as
        // data.
        addressNext = false;
        break;
    }
    current["events"].push_back(j);
    // A lost STOP does not close the transfer; the events after it join the same one.
    if (e.kind == BusEventKind::Stop) {
      current["end_ps"] = e.timePs;
      flush();
    }
  }
  // A transfer still open at the end of the log is kept, and can be told by its missing end_ps.
  flush();
  return transfers;
}

json TimingJson(const std::array<TimingFigure, kTimingParameterCount>& figures) {
  json out = json::array();
  for (int i = 0; i < kTimingParameterCount; ++i) {
    // The enum's values serve as indexes into figures, so they have to run from 0 without gaps.
    const auto p = static_cast<TimingParameter>(i);
    const TimingFigure& f = figures[static_cast<std::size_t>(i)];
    json j = {{"parameter", TimingParameterName(p)},
              {"minimum_ps", FastModeMinimumPs(p)},
              {"measured", f.count},
              {"below_minimum", f.violations},
              {"verdict", TimingVerdict(f)}};
    // With a count of 0 the extremes mean nothing, so they are written as null instead of whatever
    // the figure holds.
    j["smallest_ps"] = f.count ? json(f.minPs) : json();
    j["smallest_at_ps"] = f.count ? json(f.minAtPs) : json();
    j["largest_ps"] = f.count ? json(f.maxPs) : json();
    out.push_back(j);
  }
  return out;
}

// Works for any record type with timePs and text. Record i lands at element i - first, which
// TimedPlacedTexts relies on when it adds to the elements; a first at the end of the log gives an
// empty array.
template <typename Record>
json TimedTexts(const std::vector<Record>& records, std::size_t first) {
  json out = json::array();
  for (std::size_t i = first; i < records.size(); ++i)
    out.push_back({{"time_ps", records[i].timePs}, {"text", records[i].text}});
  return out;
}

// The C place of the instruction a message is about, when the image's records give it.
json SourceJson(const Machine& machine, std::optional<std::uint32_t> instruction) {
  if (!instruction) return json();
  const std::optional<CodePlace> place = machine.CodePlaceAt(*instruction);
  if (!place || place->line == 0) return json();
  return {{"file", place->file}, {"line", place->line}, {"function", place->function},
          {"inlined_into", place->inlinedInto}};
}

// Timed texts that may name an instruction: each with its C place as "source".
template <typename Record>
json TimedPlacedTexts(const Machine& machine, const std::vector<Record>& records, std::size_t first) {
  json out = TimedTexts(records, first);
  for (std::size_t i = first; i < records.size(); ++i) {
    // Indexing with a new key creates it as null, so source is present in each element even when
    // no place is found.
    json& source = out[i - first]["source"];
    if constexpr (requires { records[i].place; }) {
      if (const auto& place = records[i].place; place && place->line != 0) {
        source = {{"file", place->file}, {"line", place->line}, {"function", place->function},
                  {"inlined_into", place->inlinedInto}};
        continue;
      }
    }
    source = SourceJson(machine, records[i].instruction);
  }
  return out;
}

json PhaseJson(const PhaseFigure& f) {
  return {{"count", f.count}, {"shortest_ps", f.count ? json(f.minPs) : json()},
          {"longest_ps", f.count ? json(f.maxPs) : json()}};
}

// Every edge of each pin asked for; the level alternates from initial_level at each.
json PulsesJson(const std::vector<PinPulses>& pins) {
  json out = json::array();
  for (const PinPulses& p : pins) {
    // With initial_level 0 and edges at 100 and 250, the pin is high from 100 to 250 and low after
    // that.
    out.push_back({{"pin", PortPinName(p.pin)},
                   {"initial_level", p.initialLevel ? 1 : 0},
                   {"edges_ps", p.edgesPs},
                   {"edges_left_out", p.edgesLeftOut},
                   {"high", PhaseJson(p.high)},
                   {"low", PhaseJson(p.low)}});
  }
  return out;
}

// An INTEGER as its number (as plain values are); any other BASIC value as an object with its
// type, its text as an argument would be written, and its value: a FLOAT's number (null for an
// infinity or a NaN, which JSON cannot hold: the text has them), an array's elements, a string's
// bytes.
json ValueJson(const BasicValue& v, FloatFormat format) {
  if (v.type == BasicType::Integer) return json(v.integer);
  const auto number = [format](double d) {
    if (!std::isfinite(d)) return json();
    // In single format the number is rounded to a float first, so that it shows the precision in
    // use: 0.1 comes out as about 0.100000001.
    return json(format == FloatFormat::Single ? static_cast<double>(static_cast<float>(d)) : d);
  };
  json j = {{"type", BasicTypeName(v.type)}, {"text", FormatBasicValue(v, format)}};
  switch (v.type) {
    case BasicType::Float: j["value"] = number(v.number); break;
    case BasicType::String: {
      json bytes = json::array();
      // A plain char may be signed; without the cast, byte 0xE9 could come out as -23 instead of
      // 233.
      for (char c : v.text) bytes.push_back(static_cast<unsigned char>(c));
      j["bytes"] = std::move(bytes);
      break;
    }
    case BasicType::IntegerArray: j["value"] = v.integers; break;
    case BasicType::FloatArray: {
      json elements = json::array();
      for (double d : v.numbers) elements.push_back(number(d));
      j["value"] = std::move(elements);
      break;
    }
    // Not reached, since integers return at the top of the function.
    case BasicType::Integer: break;
  }
  return j;
}

}  // namespace

// Expects an outcome whose result either returned or carries a fault: the error fields read the
// fault without testing for it whenever Returned() is false.
json CallJson(const Machine& machine, const CallOutcome& outcome) {
  const PreparedCall& c = outcome.call;
  const CallResult& r = outcome.result;
  const Board& board = machine.GetBoard();
  json j = {{"function", c.name}, {"address", c.address}, {"style", c.basic ? "basic" : "plain"}};
  // What the name reached: the block, whether its entry, and the function there (null when the
  // block's comment lines name none).
  j["block"] = machine.Blocks()[c.target.block].name;
  j["block_entry"] = c.target.blockEntry;
  const std::string_view function = c.target.FunctionName(machine.Blocks()[c.target.block]);
  j["block_function"] = function.empty() ? json() : json(std::string(function));
  const FloatFormat format = machine.Config().floatFormat;
  j["arguments"] = json::array();
  // Arguments with a BASIC value keep their type through ValueJson; the others are written as bare
  // numbers.
  for (const CallArg& a : c.args) j["arguments"].push_back(a.basicValue ? ValueJson(*a.basicValue, format) : json(a.value));
  j["arguments_after"] = json::array();
  for (const BasicValue& v : r.arguments) j["arguments_after"].push_back(ValueJson(v, format));
  j["float_format"] = !c.basic ? json() : json(format == FloatFormat::Single ? "single" : "double");
  j["ok"] = r.Returned();
  j["error"] = r.Returned() ? json() : json(r.fault->message);
  j["error_line"] = r.Returned() || r.fault->line == 0 ? json() : json(r.fault->line);
  j["error_source"] = r.Returned() ? json() : SourceJson(machine, r.fault->instruction);
  // A BASIC call returns a 64-bit integer in v1:v0, a plain one a 32-bit value in v0; a call
  // that did not return has no result.
  j["result"] = !r.Returned() ? json() : c.basic ? json(r.Result64()) : json(static_cast<std::int32_t>(r.v0));
  // The registers are written even when the call did not return and result is null. For a plain
  // call, 0xFFFFFFFF in v0 makes result -1, because result is read as signed.
  j["v0"] = r.v0;
  j["v1"] = r.v1;
  j["start_ps"] = r.startPs;
  j["end_ps"] = r.endPs;
  j["instructions"] = r.instructions;
  // These counts tell a reader that the lists in this object are incomplete; a list alone would
  // not show it.
  j["records_left_out"] = json{{"host_calls", r.leftOut.services}, {"transfer_events", r.leftOut.events},
                               {"edges", r.leftOut.edges}, {"bus_problems", r.leftOut.violations},
                               {"pin_notes", r.leftOut.notes}, {"vcd_edges", outcome.waveformEdgesLeftOut}};
  j["host_calls"] = json::array();
  for (std::size_t i = r.firstService; i < board.Services().size(); ++i)
    j["host_calls"].push_back(ServiceJson(board.Services()[i]));
  j["used_bus"] = outcome.usedBus;
  j["transfers"] = TransfersJson(board.Monitor().Events(), r.firstEvent);
  j["bus_problems"] = TimedTexts(board.Monitor().Violations(), r.firstViolation);
  j["pin_notes"] = TimedPlacedTexts(machine, board.Notes(), r.firstNote);
  j["timing"] = TimingJson(outcome.figures);
  j["stack_bytes"] = r.stackBytes;
  j["warnings"] = TimedPlacedTexts(machine, r.warnings, 0);
  // The warnings were written from index 0, so element i of the JSON array is warning i of the
  // result.
  for (std::size_t i = 0; i < r.warnings.size(); ++i)
    j["warnings"][i]["address"] = r.warnings[i].instruction ? json(*r.warnings[i].instruction) : json();
  j["pulses"] = PulsesJson(outcome.pulses);
  return j;
}

// Takes the call objects by value and moves them into the report, so a caller that moves its
// vector in avoids copying them.
json RunJson(const std::string& version, const std::string& listingPath, const Machine& machine,
             std::vector<json> calls) {
  json blocks = json::array();
  for (std::size_t b = 0; b < machine.Blocks().size(); ++b) {
    // Places and blocks share one index: the address and entry come from the place, the name and
    // word count from the block.
    const BlockPlace& p = machine.Place(b);
    blocks.push_back({{"name", machine.Blocks()[b].name},
                      {"address", p.start},
                      {"words", machine.Blocks()[b].words.size()},
                      {"entry", p.entry}});
  }
  return {{"cfsim", version},
          {"listing", listingPath},
          {"cpu_hz", machine.Config().cpuHz},
          {"blocks", blocks},
          {"calls", std::move(calls)}};
}

}  // namespace cfsim

/*
 * Streams bus and pin edges out as VCD text while the calls run, although the header that must
 * come first is known last. VcdWriter gathers the changes of one nanosecond and hands their text
 * to its callback; VcdFile buffers that text and spills it to a temporary file. At the end
 * VcdFile::Finish closes the writer, writes Header to the destination, copies the temporary file
 * after it and commits. Edges must come in time order, and SetInitialPins before the first pin
 * edge.
 */
#include "reports/vcd.h"

#include <algorithm>
#include <cstdio>

namespace cfsim {

// Signal 0 is SCL and signal 1 is SDA; OnEdge and Resync address them by these indexes, and Header
// repeats their identifiers as literals.
VcdWriter::VcdWriter(std::function<void(std::string_view)> out, bool initialScl, bool initialSda)
    : out_(std::move(out)),
      signals_{{"!", initialScl, initialScl}, {"\"", initialSda, initialSda}},
      initialScl_(initialScl),
      initialSda_(initialSda) {}

// Bits are set here but not cleared, so it expects the zeroed array of a new writer. Bit 5 of a
// port sets mask 0x20.
void VcdWriter::SetInitialPins(const PortRegisters& ports) {
  for (int port = 0; port < PortRegisters::kPortCount; ++port) {
    for (int bit = 0; bit < 16; ++bit) {
      if (PortRegisters::Exists(PortPin{port, bit}) && ports.Level(PortPin{port, bit}))
        initialPins_[static_cast<std::size_t>(port)] |= static_cast<std::uint16_t>(1u << bit);
    }
  }
}

std::string VcdWriter::Header() const {
  const bool withPins = !pins_.empty();
  std::string head;
  head += "$version cfsim $end\n";
  head += withPins ? "$comment I2C bus lines SCL and SDA, and the port pins driven or changed $end\n"
                   : "$comment I2C bus lines SCL and SDA $end\n";
  head += "$timescale 1ns $end\n";
  head += "$scope module i2c $end\n";
  head += "$var wire 1 ! SCL $end\n";
  head += "$var wire 1 \" SDA $end\n";
  head += "$upscope $end\n";
  std::vector<std::pair<PortPin, std::size_t>> pins = pins_;
  std::sort(pins.begin(), pins.end());
  if (withPins) {
    head += "$scope module ports $end\n";
    for (const auto& [pin, signal] : pins) head += "$var wire 1 " + signals_[signal].id + " " + PortPinName(pin) + " $end\n";
    head += "$upscope $end\n";
  }
  head += "$enddefinitions $end\n";
  head += "#0\n$dumpvars\n";
  auto value = [](bool level, const std::string& id) { return (level ? "1" : "0") + id + "\n"; };
  // SCL and SDA as at the start, the port pins as at time 0.
  head += value(initialScl_, "!");
  head += value(initialSda_, "\"");
  for (const auto& [pin, signal] : pins) {
    head += value((initialPins_[static_cast<std::size_t>(pin.port)] >> pin.bit) & 1, signals_[signal].id);
  }
  head += "$end\n";
  return head;
}

void VcdWriter::CloseNanosecond() {
  if (!open_) return;
  open_ = false;
  std::string text;
  for (std::size_t s : touched_) {
    Signal& signal = signals_[s];
    if (signal.pending == signal.written) continue;
    signal.written = signal.pending;
    text += (signal.written ? "1" : "0") + signal.id + "\n";
  }
  touched_.clear();
  if (text.empty()) return;
  // Moves on only when a stamp was really written, so Finish can tell whether the end still needs
  // one.
  lastNs_ = openNs_;
  out_("#" + std::to_string(openNs_) + "\n" + text);
}

void VcdWriter::Change(std::size_t signal, std::uint64_t timePs, bool level) {
  const std::uint64_t ns = timePs / 1000;
  // An edge at 2,999 ps joins the open nanosecond 2; one at 3,000 ps closes it first.
  if (open_ && ns != openNs_) CloseNanosecond();
  if (!open_) {
    open_ = true;
    openNs_ = ns;
  }
  if (std::find(touched_.begin(), touched_.end(), signal) == touched_.end()) touched_.push_back(signal);
  signals_[signal].pending = level;
}

void VcdWriter::OnEdge(const BusEdge& edge) { Change(edge.line == BusLine::Scl ? 0 : 1, edge.timePs, edge.level); }

// A port pin gets its signal when it first shows up; the identifiers after SCL's and SDA's run
// from '%' on, one character each (the chip has 52 port pins).
void VcdWriter::OnPinEdge(const PinEdge& edge) {
  // 0 can mean "no signal yet" because index 0 belongs to SCL and is not given to a pin.
  std::size_t signal = 0;
  for (const auto& [pin, s] : pins_) {
    if (pin == edge.pin) signal = s;
  }
  if (signal == 0) {
    const bool initial = (initialPins_[static_cast<std::size_t>(edge.pin.port)] >> edge.pin.bit) & 1;
    signal = signals_.size();
    // The size is read before the pin is added, so the first pin gets '%', the second '&' and a
    // 52nd would get 'X', all printable.
    signals_.push_back(Signal{std::string(1, static_cast<char>('%' + pins_.size())), initial, initial});
    pins_.emplace_back(edge.pin, signal);
  }
  Change(signal, edge.timePs, edge.level);
}

void VcdWriter::Comment(const std::string& text) {
  CloseNanosecond();
  out_("$comment " + text + " $end\n");
}

void VcdWriter::Resync(std::uint64_t timePs, bool scl, bool sda, const PortRegisters& ports) {
  Change(0, timePs, scl);
  Change(1, timePs, sda);
  for (const auto& [pin, signal] : pins_) Change(signal, timePs, ports.Level(pin));
}

void VcdWriter::Finish(std::uint64_t endPs) {
  CloseNanosecond();
  // With the last stamp at 12, an end at 12,900 ps adds nothing and one at 13,000 ps adds "#13".
  if (endPs / 1000 > lastNs_) out_("#" + std::to_string(endPs / 1000) + "\n");
}

SimResult<std::unique_ptr<VcdFile>> VcdFile::Open(const std::string& path, bool initialScl, bool initialSda) {
  auto file = cfconv::io::FileWriter::Open(path);
  if (!file) return Failure("cannot open " + path + " for writing: " + file.error().message);
  // An unnamed temporary file, gone when closed, whatever happens to the run.
  std::FILE* body = std::tmpfile();
  if (body == nullptr) return Failure("cannot write " + path + ": no temporary file for the waveform");
  // The constructor is private, out of make_unique's reach. The object must stay at this address,
  // which the writer's callback holds as this.
  return std::unique_ptr<VcdFile>(new VcdFile(path, std::move(*file), body, initialScl, initialSda));
}

VcdFile::VcdFile(std::string path, cfconv::io::FileWriter file, std::FILE* body, bool initialScl, bool initialSda)
    : path_(std::move(path)),
      file_(std::move(file)),
      body_(body, &std::fclose),
      writer_([this](std::string_view text) { Write(text); }, initialScl, initialSda) {}

// A file not finished is dropped with the writer: it keeps what it held.
VcdFile::~VcdFile() = default;

void VcdFile::Write(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= 1 << 16) Flush();
}

void VcdFile::Flush() {
  if (!buffer_.empty() && failure_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), body_.get()) != buffer_.size()) {
    failure_ = "the temporary file of the waveform cannot be written";
  }
  // Emptied after a failure too, so later text is dropped and the buffer does not grow for the
  // rest of the run.
  buffer_.clear();
}

std::uint64_t VcdFile::EndCall(std::uint64_t endPs, bool scl, bool sda, const PortRegisters& ports) {
  if (leftOut_ > 0) {
    writer_.Comment(std::to_string(leftOut_) + " edges of this call left out beyond --vcd-edges " +
                    std::to_string(edgeLimit_) + "; the levels at its end follow");
    writer_.Resync(endPs, scl, sda, ports);
  }
  return leftOut_;
}

// The header, which names the port pins seen, then the value changes kept so far.
SimResult<> VcdFile::Finish(std::uint64_t endPs) {
  // Closing the last nanosecond can still add text, so it comes before Flush, and both come before
  // the rewind.
  writer_.Finish(endPs);
  Flush();
  if (failure_.empty() && std::fflush(body_.get()) == 0 && std::fseek(body_.get(), 0, SEEK_SET) == 0) {
    std::string chunk = writer_.Header();
    for (bool more = true; more && failure_.empty();) {
      if (auto written = file_.Write(chunk); !written) failure_ = written.error().message;
      // The first round wrote the header; from here chunk carries up to 65,536 body bytes, cut to
      // what was read, and an empty read ends the loop.
      chunk.resize(1 << 16);
      chunk.resize(std::fread(chunk.data(), 1, chunk.size(), body_.get()));
      more = !chunk.empty();
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart before anything is
    // committed.
    if (failure_.empty() && std::ferror(body_.get())) failure_ = "the temporary file of the waveform cannot be read";
  } else if (failure_.empty()) {
    failure_ = "the temporary file of the waveform cannot be read";
  }
  if (failure_.empty()) {
    if (auto committed = file_.Commit(); !committed) failure_ = committed.error().message;
  }
  if (failure_.empty()) return {};
  return Failure("cannot write " + path_ + ": " + failure_);
}

}  // namespace cfsim

// Port pins used wrongly: a digital read of a pin left analog (it reads 0), a LAT write to a pin
// that stays an input (it drives nothing), an I2C line driven high push-pull, each a warning at
// its instruction; and two drivers pulling one line to different levels, a short circuit on the
// chip, which ends the call.
#include <algorithm>

#include "engine/fault_text.h"
#include "engine/machine.h"

namespace cfsim {

// After an access of the board at instruction at: what it found about the pins.
void Machine::TakePinFindings(std::uint32_t at) {
  for (PinFinding& f : board_.TakePinFindings()) {
    switch (f.kind) {
      case PinFinding::Kind::Warning: Warn(at, f.text + ", " + InstructionAt(at)); break;
      case PinFinding::Kind::Short: Fail(f.text + ", " + InstructionAt(at), at); break;
      case PinFinding::Kind::LatOnInput:
        pendingLatWrites_.push_back(PendingLatWrite{f.pin, at, PsAt(CycleAt(at)), std::move(f.text)});
        break;
    }
  }
}

// A read of a PORT register at instruction at: the pins whose ANSEL bit is set read 0, which the
// code is told of where it looks at them.
void Machine::CheckDigitalRead(std::uint32_t at, std::uint32_t physical, unsigned size, std::uint32_t value) {
  const std::uint32_t offset = physical - PortRegisters::kPhysicalBase;
  const std::optional<std::pair<int, PortRegister>> reg = PortRegisters::RegisterAt(offset);
  if (!reg || reg->second != PortRegister::Port || offset % 16 >= 4) return;
  const int port = reg->first;
  const unsigned shift = (offset % 4) * 8;
  const std::uint32_t lanes = (size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1) << shift;
  const std::uint32_t analog =
      (std::uint32_t{board_.Ports().Value(port, PortRegister::Ansel)} & PortRegisters::ExistingBits(port) & lanes) >> shift;
  if (analog == 0) return;
  // Each instruction is looked at once for each set of analog pins.
  const DigitalReadSeen seen{at, analog};
  if (std::find(digitalReadsSeen_.begin(), digitalReadsSeen_.end(), seen) != digitalReadsSeen_.end()) return;
  digitalReadsSeen_.push_back(seen);
  const std::uint32_t looked = BitsLookedAt(loopView_, at, value, analog);
  std::string pins;
  int count = 0;
  for (int b = 0; b < 32; ++b) {
    if ((looked & (1u << b)) == 0) continue;
    const std::string name = PortPinName(PortPin{port, b + static_cast<int>(shift)});
    pins += (count++ == 0 ? "" : ", ") + name;
  }
  if (count == 0) return;
  const std::string letter(1, static_cast<char>('A' + port));
  Warn(at, "digital read of " + pins + (count == 1 ? ", an analog pin" : ", analog pins") + " (its ANSEL" + letter +
               " bit is set): " + (count == 1 ? "it reads" : "they read") + " 0 (clear the bit, ANSEL" + letter +
               "CLR, to read the level), " + InstructionAt(at));
}

// At the end of a call: a LAT write to a pin that is still an input drove nothing.
void Machine::FlushPinWarnings() {
  if (pendingLatWrites_.empty()) return;
  for (PendingLatWrite& w : pendingLatWrites_) {
    const bool input = (board_.Ports().Value(w.pin.port, PortRegister::Tris) & (1u << w.pin.bit)) != 0;
    if (!input || warnings_.size() >= kWarningsPerCall) continue;
    if (std::find(warnedAt_.begin(), warnedAt_.end(), w.instruction) != warnedAt_.end()) continue;
    warnedAt_.push_back(w.instruction);
    warnings_.push_back(CallWarning{w.timePs, w.text + ", " + InstructionAt(w.instruction), w.instruction});
  }
  pendingLatWrites_.clear();
  std::stable_sort(warnings_.begin(), warnings_.end(),
                   [](const CallWarning& a, const CallWarning& b) { return a.timePs < b.timePs; });
}

}  // namespace cfsim

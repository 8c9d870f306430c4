// Polls: loops that read one of the board's inputs (a pin through the host's pin-level service,
// or a port register) and go round with nothing else changed. Such a loop can only leave when the
// input changes, and only the board changes it, at its next event: the turns before that are
// jumped over, as the waits on the core timer are (machine_time.cpp). A poll with no event to
// come can never end: the call ends at once and says what the loop waits for.
#include <algorithm>

#include "engine/fault_text.h"
#include "engine/machine.h"
#include "engine/sim_time.h"

namespace cfsim {
namespace {

constexpr std::uint32_t kMaxBackoff = 4096;

ServiceCall PinReadCall(const InputRead& in) {
  ServiceCall read;
  read.service = HostService::PinLevel;
  read.args = {in.pin, 0, 0};
  read.argCount = 1;
  read.hasResult = true;
  read.result = static_cast<std::int32_t>(in.value);
  return read;
}

const char* LineName(BusLine line) { return line == BusLine::Scl ? "SCL" : "SDA"; }

// "which nothing drives" and the like, for a bus line.
std::string LineCause(const LineHolders& holders) {
  if (holders.device) return "which a device on the bus holds low for good";
  if (holders.driver) return "which the code itself pulls low";
  return "which nothing drives";
}

std::string JoinedWithOr(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : " or ") + items[i];
  return out;
}

// The pins of a port whose change would end a poll, grouped by why none will change: "RB8, an
// analog input (...); or RB9, which nothing drives".
std::string PortPinsWaited(const Board& board, int port, const std::vector<int>& waited) {
  const PortRegisters& ports = board.Ports();
  const std::string letter(1, static_cast<char>('A' + port));
  std::vector<std::string> analog, outputs, undriven, lines;
  for (int bit : waited) {
    const PortPin pin{port, bit};
    const auto mask = static_cast<std::uint16_t>(1u << bit);
    if ((ports.Value(pin.port, PortRegister::Ansel) & mask) != 0) {
      analog.push_back(PortPinName(pin));
    } else if ((ports.Value(pin.port, PortRegister::Tris) & mask) == 0) {
      outputs.push_back(PortPinName(pin));
    } else if (std::optional<BusLine> line = board.LineOnPort(pin)) {
      lines.push_back(PortPinName(pin) + " (" + LineName(*line) + "), " + LineCause(board.Holders(*line)));
    } else {
      undriven.push_back(PortPinName(pin));
    }
  }
  std::vector<std::string> groups;
  const auto one = [](const std::vector<std::string>& pins) { return pins.size() == 1; };
  if (!analog.empty()) {
    groups.push_back(JoinedWithOr(analog) + (one(analog) ? ", an analog input (its ANSEL" + letter + " bit is set), which reads 0"
                                                         : ", analog inputs (their ANSEL" + letter + " bits are set), which read 0"));
  }
  if (!outputs.empty()) {
    groups.push_back(JoinedWithOr(outputs) + (one(outputs) ? ", an output (its TRIS" + letter + " bit is clear)"
                                                           : ", outputs (their TRIS" + letter + " bits are clear)") +
                     ", which only the code changes");
  }
  if (!undriven.empty()) groups.push_back(JoinedWithOr(undriven) + ", which nothing drives");
  groups.insert(groups.end(), lines.begin(), lines.end());
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) out += (i == 0 ? "" : "; or ") + groups[i];
  return out;
}

}  // namespace

bool Machine::CanRepeatInput(const InputRead& in) const {
  if (in.kind == InputRead::Kind::Pin) return board_.CanRepeatLastRead(PinReadCall(in));
  if (in.kind == InputRead::Kind::Register) return board_.CanRepeatLastRegisterRead(in.physical, in.size, in.value);
  return true;
}

void Machine::RepeatInput(const InputRead& in, std::uint64_t times, std::uint64_t lastPs) {
  if (in.kind == InputRead::Kind::Pin) board_.RepeatLastRead(PinReadCall(in), times, lastPs);
  if (in.kind == InputRead::Kind::Register) board_.RepeatLastRegisterRead(lastPs);
}

// How many of the reads at cycles first, first + period, ... come before the board's next event,
// at most limit.
std::uint64_t Machine::ReadsBeforeEvent(std::uint64_t first, std::uint64_t period, std::uint64_t limit) const {
  const std::uint64_t event = board_.NextEventPs();
  if (event == UINT64_MAX) return limit;
  if (event == 0) return 0;
  // The last cycle whose time is before the event.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(event) * clock_.Hz();
  const auto lastCycle = static_cast<std::uint64_t>((scaled + kPsPerSecond - 1) / kPsPerSecond) - 1;
  std::uint64_t before = lastCycle < first ? 0 : (lastCycle - first) / period + 1;
  while (before > 0 && PsAt(first + (before - 1) * period) >= event) --before;
  return std::min(before, limit);
}

Machine::PollSite& Machine::PollSiteFor(std::uint32_t key) {
  for (PollSite& s : pollSites_) {
    if (s.key == key) return s;
  }
  pollSites_.push_back(PollSite{key});
  return pollSites_.back();
}

// At a read of an input (the load at site, or the pin-level service whose stub is site), made at
// readCycle by instruction: jumps over the turns of a poll up to the board's next event or the
// time limit; ends the call when no event will ever come. Sites that are no poll are tried less
// and less often.
void Machine::TryPoll(std::uint32_t site, std::uint32_t key, std::uint32_t instruction, std::uint64_t readCycle) {
  PollSite& s = PollSiteFor(key);
  if (s.pause > 0) {
    --s.pause;
    return;
  }
  TimerLoop loop;
  if (!AnalyzePoll(loopView_, site, std::nullopt, &loop) || !CanRepeatInput(loop.input)) {
    s.backoff = s.backoff == 0 ? 1 : std::min(s.backoff * 2, kMaxBackoff);
    s.pause = s.backoff;
    return;
  }
  s.backoff = 0;
  if (debugger_ != nullptr && !debugger_->MaySkipWait(loop.lowest, loop.highest)) return;
  if (board_.NextEventPs() == UINT64_MAX) {
    ranOut_ = true;
    Fail("the loop can never end: it " + WaitedFor(site, loop.input) + ", " + InstructionAt(instruction), instruction,
         FaultKind::Limit);
    return;
  }
  const std::uint64_t period = loop.instructions + (loop.input.kind == InputRead::Kind::Pin ? config_.serviceCycles : 0);
  if (clock_.PastTimeLimit()) return;
  // The reads of the turns jumped over, and of the turn after them, all come before the event.
  const std::uint64_t turns = ReadsBeforeEvent(readCycle + period, period, clock_.CyclesLeft() / period);
  if (turns == 0) return;
  RepeatInput(loop.input, turns, PsAt(readCycle + turns * period));
  clock_.SkipTurns(turns * period, turns * loop.instructions);
  if (observer_ != nullptr)
    observer_->TurnsRepeated(std::span<const WordRun>(loop.path.data(), loop.pathRuns), turns, loop.instructions, period);
}

// "waits for RB8, which nothing drives": the inputs whose change would end the poll at site, and
// why none will, found by giving the read each other answer bit by bit; "goes round whatever
// PORTB reads" when no answer would end it.
std::string Machine::WaitedFor(std::uint32_t site, const InputRead& in) const {
  if (in.kind == InputRead::Kind::Pin) {
    const std::string pin = "pin " + std::to_string(in.pin);
    if (!PollLeaves(loopView_, site, in.value == 0 ? 1u : 0u)) return "goes round whatever " + pin + " reads";
    if (std::optional<BusLine> line = board_.LineOnPin(in.pin))
      return "waits for " + pin + " (" + LineName(*line) + "), " + LineCause(board_.Holders(*line));
    return "waits for " + pin + (board_.PeekLevel(in.pin) == 0 ? ", which the code itself pulls low" : ", which nothing drives");
  }
  const std::uint32_t offset = in.physical - PortRegisters::kPhysicalBase;
  const std::string name = PortRegisters::RegisterName(offset);
  const std::string where = name.empty() ? Hex32(in.physical) : name;
  const std::optional<std::pair<int, PortRegister>> reg = PortRegisters::RegisterAt(offset);
  const bool port = reg && reg->second == PortRegister::Port && offset % 16 < 4;
  const unsigned shift = (offset % 4) * 8;
  // The pins a port has in the bytes read; every bit of any other register.
  const std::uint32_t width = in.size >= 4 ? 0xFFFFFFFFu : (1u << (in.size * 8)) - 1;
  const std::uint32_t bits = port ? (std::uint32_t{PortRegisters::ExistingBits(reg->first)} >> shift) & width : width;
  std::vector<int> waited;
  for (unsigned b = 0; b < in.size * 8; ++b) {
    if ((bits & (1u << b)) != 0 && PollLeaves(loopView_, site, in.value ^ (1u << b))) waited.push_back(static_cast<int>(b + shift));
  }
  if (waited.empty()) return "goes round whatever " + where + " reads";
  if (!port) {
    std::vector<std::string> items;
    for (int bit : waited) items.push_back("bit " + std::to_string(bit) + " of " + where);
    return "waits for " + JoinedWithOr(items) + ", which only the code changes";
  }
  return "waits for " + PortPinsWaited(board_, reg->first, waited);
}

}  // namespace cfsim

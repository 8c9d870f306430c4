/*
 * Turns the CPU's pin services and register accesses into levels on two I2C lines, and passes the
 * resulting edges to the devices, the bus monitor and the records. A timed action first runs
 * AdvanceTo, so that device events already due happen at their own times, then changes a pin or a
 * register, and then calls Settle, which recomputes the lines until they hold still or its rounds
 * run out. The monitor is told of a driver's action before Settle, so it hears the cause ahead of
 * the edge. Records pile up across calls, and MarkCallStart sets the marks from which the current
 * call's limits count.
 */
#include "devices/board.h"

#include <algorithm>
#include <utility>

namespace cfsim {

const char* HostServiceName(HostService s) {
  switch (s) {
    case HostService::CpuClock: return "HostCpuClock";
    case HostService::PinSetup: return "HostPinSetup";
    case HostService::PinDrive: return "HostPinDrive";
    case HostService::PinLevel: return "HostPinLevel";
    case HostService::Options: return "HostOptions";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// AddDevice already uses devices_ in the initializer list, so devices_ must stay declared before
// touch_ and ports_. Their order of declaration also puts the touch controller first in the list.
Board::Board(DeviceSettings device)
    : touch_(&AddDevice(std::make_unique<Ft6206>(device))), ports_(&AddDevice(std::make_unique<PortRegisters>())) {
  Settle(0);
  initialScl_ = scl_;
  initialSda_ = sda_;
  edges_.clear();
}

// A key is noted once in the board's life, not once a call. A note dropped for the limit does not
// enter its key, so the same trouble counts as left out each time it recurs and can still be noted
// in a later call.
void Board::Note(std::uint64_t t, const std::string& key, std::string text) {
  if (notes_.size() - noteMark_ >= recordLimit_) {
    if (noteKeys_.count(key) == 0) ++leftOut_.notes;
    return;
  }
  if (noteKeys_.insert(key).second) notes_.push_back(BoardNote{t, std::move(text), noteSite_});
}

// Nothing is erased here: the lists keep the earlier calls, and the marks only say where this
// call's share begins. Forgetting the last register read keeps a polling loop from being continued
// across two calls.
void Board::MarkCallStart() {
  lastRegisterRead_.valid = false;
  callStartMark_ = services_.size();
  edgeMark_ = edges_.size();
  noteMark_ = notes_.size();
  leftOut_ = LeftOut{};
  monitor_.MarkRecords();
  monitor_.StartCallFigures();
}

void Board::SetRecordLimit(std::size_t limit) {
  recordLimit_ = limit;
  monitor_.SetRecordLimit(limit);
}

// The monitor counts its own events and violations, so those two fields of leftOut_ stay zero and
// are filled in on the copy.
Board::LeftOut Board::RecordsLeftOut() const {
  LeftOut l = leftOut_;
  l.events = monitor_.EventsLeftOut();
  l.violations = monitor_.ViolationsLeftOut();
  return l;
}

const Board::Pin* Board::FindPin(int pin) const {
  for (const auto& [number, p] : pins_) {
    if (number == pin) return &p;
  }
  return nullptr;
}

// The reference holds only until another pin is added, since emplace_back may move the list.
Board::Pin& Board::PinAt(int pin) {
  for (auto& [number, p] : pins_) {
    if (number == pin) return p;
  }
  pins_.emplace_back(pin, Pin{});
  return pins_.back().second;
}

// An input keeps its low latch without driving it, so setting the pin to normal later pulls it low
// at once. A pin never set up (mode 0) does drive its latch.
bool Board::DriverLow(int pin) const {
  const Pin* p = FindPin(pin);
  return p != nullptr && p->latchLow && p->mode != kSetupInput;
}

// The driver's part is what Settle last stored, while the devices are asked afresh. With no wiring
// the devices count as letting go.
LineHolders Board::Holders(BusLine line) const {
  LineHolders h;
  h.driver = line == BusLine::Scl ? driverScl_ : driverSda_;
  if (!Wired()) return h;
  for (const std::unique_ptr<Device>& d : devices_) {
    const LinePulls pulls = d->Pulls();
    h.device = h.device || (line == BusLine::Scl ? pulls.scl : pulls.sda);
  }
  return h;
}

// Brings the wired levels up to date at time t, one line change at a time, and lets the device
// react to each change. The device answers at once, so a chain of changes shares one time.
void Board::Settle(std::uint64_t t) {
  now_ = t;
  // Each round passes on one line change, to which a device may answer with another. The bound
  // keeps devices that go on answering each other from looping for ever.
  for (int round = 0; round < 16; ++round) {
    const bool newDriverScl = portBus_ ? ports_->DrivesLow(sclPort_) : HostWired() && DriverLow(sclPin_);
    const bool newDriverSda = portBus_ ? ports_->DrivesLow(sdaPort_) : HostWired() && DriverLow(sdaPin_);
    driverScl_ = newDriverScl;
    driverSda_ = newDriverSda;
    const LineHolders sclH = Holders(BusLine::Scl);
    const LineHolders sdaH = Holders(BusLine::Sda);
    // Open drain: a line is high only when neither the driver nor a device holds it low.
    const bool scl = !(sclH.driver || sclH.device);
    const bool sda = !(sdaH.driver || sdaH.device);
    if (portBus_) {  // the port pins read the lines as the devices leave them
      ports_->SetOutside(t, sclPort_, sclH.device ? OutsideDrive::Low : OutsideDrive::None);
      ports_->SetOutside(t, sdaPort_, sdaH.device ? OutsideDrive::Low : OutsideDrive::None);
      CheckShorts();
    }
    BusLine changed;
    // When both lines differ, SCL goes first and SDA is left for the next round. The order matters
    // to a decoder: if both fall, SDA then falls with SCL already low, which is a data change and
    // not a START.
    if (scl != scl_) {
      scl_ = scl;
      changed = BusLine::Scl;
    } else if (sda != sda_) {
      sda_ = sda;
      changed = BusLine::Sda;
    } else {
      return;
    }
    BusEdge e;
    e.timePs = t;
    e.line = changed;
    e.level = changed == BusLine::Scl ? scl_ : sda_;
    // The line that did not change in this round keeps its earlier level here, even if its holders
    // below already show the next change.
    e.scl = scl_;
    e.sda = sda_;
    e.sclHolders = sclH;
    e.sdaHolders = sdaH;
    if (edges_.size() - edgeMark_ < recordLimit_) {
      edges_.push_back(e);
    } else {
      ++leftOut_.edges;
    }
    // The limit applies only to the kept list: the sink, the monitor and the devices still get the
    // edge, so decoding does not depend on it.
    if (edgeSink_) edgeSink_(e);
    monitor_.OnEdge(e);
    if (Wired()) {
      for (const std::unique_ptr<Device>& d : devices_) d->OnLines(t, BusLevels{scl_, sda_});
    }
  }
}

void Board::AdvanceTo(std::uint64_t t) {
  // The earliest event is taken each time, because settling after one may bring up another that is
  // also due by t. The loop ends only if StepTo moves a device's next event on past the time it
  // was given.
  for (std::uint64_t due = NextEventPs(); due <= t; due = NextEventPs()) {
    lastRegisterRead_.valid = false;
    for (const std::unique_ptr<Device>& d : devices_) {
      if (d->NextEventPs() <= due) d->StepTo(due);
    }
    // An event that fell due before the board's present time is settled at the present time, so
    // its edges do not go back in time.
    Settle(due > now_ ? due : now_);
  }
  now_ = t;
}

// Where ranges overlap, the device added first wins.
Device* Board::DeviceAt(std::uint32_t physical) const {
  for (const std::unique_ptr<Device>& d : devices_) {
    for (const AddressRange& r : d->Ranges()) {
      if (r.Holds(physical)) return d.get();
    }
  }
  return nullptr;
}

std::uint32_t Board::Read(std::uint64_t t, std::uint32_t physical, unsigned size) {
  AdvanceTo(t);
  Device* d = DeviceAt(physical);
  const std::uint32_t value = d != nullptr ? d->Read(t, physical, size) : 0;
  // The monitor needs to hear that the code looked at SCL: a look after releasing it marks a
  // clock-stretch wait rather than the start of a START or STOP. Reading LAT does not count, as it
  // is not the PORT register.
  if (portBus_ && d == ports_) {  // a read of the PORT register that holds SCL
    const auto at = PortRegisters::RegisterAt(physical - PortRegisters::kPhysicalBase);
    if (at && at->first == sclPort_.port && at->second == PortRegister::Port)
      monitor_.OnDriverAction(t, BusLine::Scl, BusMonitor::DriverAction::Read);
  }
  Settle(t);
  // Stored last, since AdvanceTo above forgets the last read when an event was due.
  lastRegisterRead_ = RegisterRead{true, physical, size, value};
  return value;
}

std::optional<std::uint32_t> Board::PeekRegister(std::uint32_t physical, unsigned size) const {
  const Device* d = DeviceAt(physical);
  return d != nullptr ? d->Peek(physical, size) : std::nullopt;
}

// Peeking again makes sure that the register still gives the same answer. If no device holds the
// address, or the device cannot be peeked, the empty result equals no value and the answer is
// false.
bool Board::CanRepeatLastRegisterRead(std::uint32_t physical, unsigned size, std::uint32_t value) const {
  return lastRegisterRead_.valid && lastRegisterRead_.physical == physical && lastRegisterRead_.size == size &&
         lastRegisterRead_.value == value && PeekRegister(physical, size) == value;
}

void Board::Write(std::uint64_t t, std::uint32_t physical, unsigned size, std::uint32_t value) {
  lastRegisterRead_.valid = false;
  AdvanceTo(t);
  // Taken after AdvanceTo and before the write, so that PortBusActions sees only what this write
  // changed.
  const bool sclLow = portBus_ && ports_->DrivesLow(sclPort_);
  const bool sdaLow = portBus_ && ports_->DrivesLow(sdaPort_);
  const bool sclHigh = portBus_ && ports_->DrivesHigh(sclPort_);
  const bool sdaHigh = portBus_ && ports_->DrivesHigh(sdaPort_);
  const std::optional<std::pair<int, PortRegister>> reg =
      DeviceAt(physical) == ports_ ? PortRegisters::RegisterAt(physical - PortRegisters::kPhysicalBase) : std::nullopt;
  const std::uint16_t latBefore = reg ? ports_->Value(reg->first, PortRegister::Lat) : 0;
  if (Device* d = DeviceAt(physical)) d->Write(t, physical, size, value);
  if (reg) LatChanges(reg->first, latBefore);
  if (portBus_) PortBusActions(t, sclLow, sdaLow, sclHigh, sdaHigh);
  Settle(t);
}

// A LAT bit that a write changed while its pin is an input drives nothing (yet).
void Board::LatChanges(int port, std::uint16_t latBefore) {
  // For example, LAT going from 0x0000 to 0x0108 with TRIS at 0x0100 changes bits 3 and 8, but
  // only bit 8 is an input, so one finding is made. A write that leaves LAT as it was makes none.
  const std::uint16_t changed = static_cast<std::uint16_t>(latBefore ^ ports_->Value(port, PortRegister::Lat));
  const std::uint16_t inputs = ports_->Value(port, PortRegister::Tris);
  for (int bit = 0; bit < 16; ++bit) {
    if ((changed & inputs & (1u << bit)) == 0) continue;
    const PortPin pin{port, bit};
    const std::string name = PortPinName(pin);
    pinFindings_.push_back(PinFinding{PinFinding::Kind::LatOnInput,
                                      "LAT" + name.substr(1, 1) + " bit " + std::to_string(bit) + " written while " + name +
                                          " is an input (TRIS" + name.substr(1, 1) + " bit " + std::to_string(bit) +
                                          " is set), which it stayed: the write drives nothing",
                                      pin});
  }
}

void Board::PortBusActions(std::uint64_t t, bool sclLowBefore, bool sdaLowBefore, bool sclHighBefore, bool sdaHighBefore) {
  const bool sclLow = ports_->DrivesLow(sclPort_);
  const bool sdaLow = ports_->DrivesLow(sdaPort_);
  auto action = [](bool low) { return low ? BusMonitor::DriverAction::PullLow : BusMonitor::DriverAction::Release; };
  // Only a change of drive is reported, so writing the same state again is no new action for the
  // monitor.
  if (sclLow != sclLowBefore) monitor_.OnDriverAction(t, BusLine::Scl, action(sclLow));
  if (sdaLow != sdaLowBefore) monitor_.OnDriverAction(t, BusLine::Sda, action(sdaLow));
  // An I2C line is only ever pulled low: a push-pull output driving it high fights any device
  // that pulls it low (a short, found as the lines settle).
  for (const auto& [pin, before] : {std::pair{sclPort_, sclHighBefore}, std::pair{sdaPort_, sdaHighBefore}}) {
    // The warning comes when a pin begins to be driven high, not on later writes that leave it so.
    if (!ports_->DrivesHigh(pin) || before) continue;
    const std::string name = PortPinName(pin);
    pinFindings_.push_back(PinFinding{PinFinding::Kind::Warning,
                                      name + " (" + (pin == sclPort_ ? "SCL" : "SDA") +
                                          ") driven high by a push-pull output (ODC" + name.substr(1, 1) + " bit " +
                                          std::to_string(pin.bit) +
                                          " is clear): an I2C line is only pulled low (set its ODC bit, or make it an "
                                          "input to let it go)",
                                      pin});
  }
}

// A bus line that the chip drives high while a device pulls it low is a short circuit.
void Board::CheckShorts() {
  bool shorted = false;
  for (const auto& [pin, line] : {std::pair{sclPort_, BusLine::Scl}, std::pair{sdaPort_, BusLine::Sda}}) {
    if (!ports_->DrivesHigh(pin) || !Holders(line).device) continue;
    shorted = true;
    // Settle comes here in each round, so a lasting short must not be reported again. shorted_ is
    // updated only after the loop: two lines found shorted in the same check both get a finding,
    // and a new one needs a check without any short in between.
    if (shorted_) continue;
    const std::string name = PortPinName(pin);
    pinFindings_.push_back(PinFinding{PinFinding::Kind::Short,
                                      "short circuit on " + name + " (" + (line == BusLine::Scl ? "SCL" : "SDA") +
                                          "): the chip drives it high (a push-pull output) while a device on the bus "
                                          "pulls it low",
                                      pin});
  }
  shorted_ = shorted;
}

// portBus_ is set before Settle so that the levels already come from the ports, and the initial
// levels are then taken anew. From here on HostWired is false, so SetWiring does nothing and the
// host's pins no longer reach the bus.
void Board::WireBusToPorts(PortPin scl, PortPin sda) {
  portBus_ = true;
  sclPort_ = scl;
  sdaPort_ = sda;
  ports_->SetOutsidePullUp(scl, true);
  ports_->SetOutsidePullUp(sda, true);
  Settle(now_);
  initialScl_ = scl_;
  initialSda_ = sda_;
}

// The test for wiring comes first because unwired pins are equal, and their number would otherwise
// pass for SCL.
std::optional<BusLine> Board::LineOnPin(int pin) const {
  if (!HostWired()) return std::nullopt;
  if (pin == sclPin_) return BusLine::Scl;
  if (pin == sdaPin_) return BusLine::Sda;
  return std::nullopt;
}

std::optional<BusLine> Board::LineOnPort(PortPin pin) const {
  if (!portBus_) return std::nullopt;
  if (pin == sclPort_) return BusLine::Scl;
  if (pin == sdaPort_) return BusLine::Sda;
  return std::nullopt;
}

void Board::SetWiring(std::uint64_t t, int sclPin, int sdaPin) {
  if (portBus_ || (sclPin == sclPin_ && sdaPin == sdaPin_)) return;
  lastRegisterRead_.valid = false;
  // Events already due still act through the old wiring; only then do the pins move.
  AdvanceTo(t);
  sclPin_ = sclPin;
  sdaPin_ = sdaPin;
  Settle(t);
}

void Board::PinSetup(std::uint64_t t, int pin, int code, int option) {
  lastRegisterRead_.valid = false;
  AdvanceTo(t);
  Pin& p = PinAt(pin);
  if (code == kSetupInput || code == kSetupNormal) {
    p.mode = code;
  } else if (code == kSetupHost101) {
    // This code gives a mode only to a pin that has none: mode 0 becomes kSetupNormal, while an
    // input stays an input.
    if (p.mode == 0) p.mode = kSetupNormal;
  } else {
    Note(t, "setup-code " + std::to_string(pin) + " " + std::to_string(code),
         "pin " + std::to_string(pin) + ": set-up code " + std::to_string(code) + " is not one the host knows");
  }
  if (option != 0) {
    Note(t, "setup-option " + std::to_string(pin),
         "pin " + std::to_string(pin) + ": set-up option " + std::to_string(option) + " (always 0 for this host)");
  }
  Settle(t);
}

void Board::PinDrive(std::uint64_t t, int pin, int code) {
  lastRegisterRead_.valid = false;
  AdvanceTo(t);
  Pin& p = PinAt(pin);
  if (code == kDriveRelease || code == kDriveLow) {
    if (p.mode == 0) {
      Note(t, "drive-before-setup " + std::to_string(pin),
           "pin " + std::to_string(pin) + " driven before it was set up");
    }
    if (code == kDriveLow && p.mode == kSetupInput) {
      Note(t, "drive-input " + std::to_string(pin),
           "pin " + std::to_string(pin) + " pulled low while set up as an input: the line stays released");
    }
    // The latch is kept even for an input, where it has no effect until the pin is set to normal.
    p.latchLow = code == kDriveLow;
    if (HostWired() && (pin == sclPin_ || pin == sdaPin_)) {
      monitor_.OnDriverAction(t, pin == sclPin_ ? BusLine::Scl : BusLine::Sda,
                              code == kDriveLow ? BusMonitor::DriverAction::PullLow : BusMonitor::DriverAction::Release);
    }
  } else if (code != kDriveHost5) {
    Note(t, "drive-code " + std::to_string(pin) + " " + std::to_string(code),
         "pin " + std::to_string(pin) + ": drive code " + std::to_string(code) + " is not one the host knows");
  }
  Settle(t);
}

int Board::PinLevel(std::uint64_t t, int pin) {
  lastRegisterRead_.valid = false;
  AdvanceTo(t);
  const Pin* p = FindPin(pin);
  if (p == nullptr || p->mode == 0) {
    Note(t, "read-before-setup " + std::to_string(pin), "pin " + std::to_string(pin) + " read before it was set up");
  }
  // Reported even though nothing is driven, as for a read of the SCL port; a read of SDA is not
  // reported.
  if (HostWired() && pin == sclPin_) monitor_.OnDriverAction(t, BusLine::Scl, BusMonitor::DriverAction::Read);
  return PeekLevel(pin);
}

// A bus pin gives the wired level, which a device may hold low after the driver has let go. Other
// pins have only their own drive and the pull-up, so a pin never used reads 1.
int Board::PeekLevel(int pin) const {
  if (HostWired() && pin == sclPin_) return scl_ ? 1 : 0;
  if (HostWired() && pin == sdaPin_) return sda_ ? 1 : 0;
  return DriverLow(pin) ? 0 : 1;
}

std::uint64_t Board::NextEventPs() const {
  std::uint64_t next = UINT64_MAX;
  for (const std::unique_ptr<Device>& d : devices_) next = std::min(next, d->NextEventPs());
  return next;
}

bool Board::CanRepeatLastRead(const ServiceCall& call) const {
  // Once a record has been left out, the last one kept may not be the last call made, so it cannot
  // stand for it.
  return call.service == HostService::PinLevel && leftOut_.services == 0 && services_.size() > callStartMark_ &&
         services_.back().SameAs(call);
}

// A read with the same answer again leaves the pins, the lines, the device and the monitor as
// they were (its note and its mark on the monitor are made by the first), so only the record
// and the clock move.
void Board::RepeatLastRead(const ServiceCall& call, std::uint64_t times, std::uint64_t lastTimePs) {
  if (times == 0 || !CanRepeatLastRead(call)) return;
  // With lastTimePs before the next event, this moves only the clock. If the record stood at
  // repeat 1 and times is 500, it ends at 501 and the service count grows by 500.
  AdvanceTo(lastTimePs);
  serviceCount_ += times;
  services_.back().repeat += times;
  services_.back().lastTimePs = lastTimePs;
}

void Board::RecordService(const ServiceCall& call) {
  ++serviceCount_;
  // Once a record is left out, a later one may not fold into an older record.
  if (leftOut_.services == 0 && services_.size() > callStartMark_ && services_.back().SameAs(call)) {
    ++services_.back().repeat;
    services_.back().lastTimePs = call.timePs;
    return;
  }
  // A folded call takes no room. With a limit of 2, the calls A, A, B, C, B keep A with repeat 2
  // and B with repeat 1. C is left out, and so is the last B, since folding it would hide the C in
  // between. The service count still rises by 5.
  if (services_.size() - callStartMark_ >= recordLimit_) {
    ++leftOut_.services;
    return;
  }
  services_.push_back(call);
  services_.back().repeat = 1;
  services_.back().lastTimePs = call.timePs;
}

// Advancing first lets a clock stretch that ends by t release its line before the check, so it is
// not taken for a line left low. An unwired board has no bus to check.
std::vector<BusViolation> Board::EndOfCall(std::uint64_t t) {
  AdvanceTo(t);
  if (!Wired()) return {};
  return monitor_.CheckIdle(t, scl_, sda_, Holders(BusLine::Scl), Holders(BusLine::Sda));
}

}  // namespace cfsim

// The simulated board around the CPU: the host's pins (open drain with pull-ups), the two bus
// lines (on two host pins, or on two port pins), the devices (the touch controller first, on the
// lines; the chip's I/O ports second, in the memory map; any others in the list after them), the
// bus monitor, and the record of every pin service call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "devices/bus_monitor.h"
#include "devices/device.h"
#include "devices/ft6206.h"
#include "devices/port_registers.h"

namespace cfsim {

enum class HostService { CpuClock, PinSetup, PinDrive, PinLevel, Options };
const char* HostServiceName(HostService s);

// Pin set-up codes and drive codes as the driver uses them.
constexpr int kSetupInput = 2;
constexpr int kSetupNormal = 8;
constexpr int kSetupHost101 = 101;
constexpr int kDriveRelease = -2;
constexpr int kDriveLow = -3;
constexpr int kDriveHost5 = 5;

// One host service call, or a run of identical ones in a row (a polling loop): repeat counts
// them and lastTimePs is the time of the last.
struct ServiceCall {
  std::uint64_t timePs = 0;
  HostService service = HostService::PinDrive;
  std::array<std::int32_t, 3> args{};
  int argCount = 0;
  bool hasResult = false;
  std::int32_t result = 0;
  std::uint64_t repeat = 1;
  std::uint64_t lastTimePs = 0;
  bool SameAs(const ServiceCall& o) const {
    return service == o.service && args == o.args && argCount == o.argCount && hasResult == o.hasResult &&
           result == o.result;
  }
};

struct BoardNote {
  std::uint64_t timePs = 0;
  std::string text;
  std::optional<std::uint32_t> instruction = std::nullopt;  // the code's instruction that led to it
};

// A use of the port pins that the code should hear of, found at the board's last access: a
// warning, a short circuit (two drivers pulling one line to different levels, which ends the
// call), or a pin whose LAT bit changed while it is an input (the machine warns of it when the
// pin is still one at the end of the call).
struct PinFinding {
  enum class Kind { Warning, Short, LatOnInput };
  Kind kind = Kind::Warning;
  std::string text;
  PortPin pin;
};

class Board {
 public:
  // The memory one record of each kind takes in the lists of a call: what --max-records
  // multiplies.
  static constexpr std::uint64_t kRecordBytes =
      sizeof(ServiceCall) + sizeof(BusEdge) + sizeof(BusEvent) + sizeof(BusViolation) + sizeof(BoardNote) + 64;
  explicit Board(DeviceSettings device = {});

  // Which pins the bus lines are on; the device sits on them (the host's option record names
  // them). Equal pins leave the device unwired.
  void SetWiring(std::uint64_t t, int sclPin, int sdaPin);

  void PinSetup(std::uint64_t t, int pin, int code, int option);
  void PinDrive(std::uint64_t t, int pin, int code);
  int PinLevel(std::uint64_t t, int pin);
  // What PinLevel would answer now, with no effect; the answer holds until NextEventPs.
  int PeekLevel(int pin) const;
  // The time of the next change the board makes of itself (the earliest NextEventPs of its
  // devices: the end of a clock stretch), or UINT64_MAX when none is due.
  std::uint64_t NextEventPs() const;

  // Lets timed device actions (the end of a clock stretch) happen up to time t.
  void AdvanceTo(std::uint64_t t);
  // The bus check at the end of a call.
  std::vector<BusViolation> EndOfCall(std::uint64_t t);

  // Puts a device on the board, after the ones there; it sees the lines from now on, and its
  // ranges of the memory map from the machine's next call. Returns it, for its set-up.
  template <typename D>
  D& AddDevice(std::unique_ptr<D> device) {
    D& added = *device;
    devices_.push_back(std::move(device));
    return added;
  }
  const std::vector<std::unique_ptr<Device>>& Devices() const { return devices_; }
  // The device whose range holds a physical address, if any.
  Device* DeviceAt(std::uint32_t physical) const;
  // An access of the CPU to a device's registers at time t (see Device::Read and Write); the
  // lines settle afterwards, since a register may drive them.
  std::uint32_t Read(std::uint64_t t, std::uint32_t physical, unsigned size);
  void Write(std::uint64_t t, std::uint32_t physical, unsigned size, std::uint32_t value);

  // The chip's I/O ports, always on the board.
  PortRegisters& Ports() { return *ports_; }
  const PortRegisters& Ports() const { return *ports_; }
  // Puts the bus lines on two port pins instead of the host's pins (--i2c-pins): open drain
  // with the bus's pull-ups; the host's pin wiring is then left alone.
  void WireBusToPorts(PortPin scl, PortPin sda);

  Ft6206& Touch() { return *touch_; }
  const Ft6206& Touch() const { return *touch_; }
  const BusMonitor& Monitor() const { return monitor_; }
  const std::vector<BusEdge>& Edges() const { return edges_; }
  bool InitialScl() const { return initialScl_; }
  bool InitialSda() const { return initialSda_; }
  const std::vector<ServiceCall>& Services() const { return services_; }
  // Records a call; one identical to the record before it extends that record's run, unless
  // a new call began in between (startOfCall).
  void RecordService(const ServiceCall& call);
  // The same pin read as the last record, made again times more times up to lastTimePs, all
  // before NextEventPs: what so many PinLevel calls would do. False, and nothing done, when the
  // last record of this call is not that read.
  bool CanRepeatLastRead(const ServiceCall& call) const;
  void RepeatLastRead(const ServiceCall& call, std::uint64_t times, std::uint64_t lastTimePs);
  // The same for a device register: what a read would answer now, when reading it changes
  // nothing (Device::Peek); whether the board's last action in this call was a read of it that
  // answered value; and reads of it made again up to lastTimePs, before NextEventPs.
  std::optional<std::uint32_t> PeekRegister(std::uint32_t physical, unsigned size) const;
  bool CanRepeatLastRegisterRead(std::uint32_t physical, unsigned size, std::uint32_t value) const;
  void RepeatLastRegisterRead(std::uint64_t lastTimePs) { AdvanceTo(lastTimePs); }
  void MarkCallStart();
  // Each call keeps at most limit records of each kind (host calls, edges, bus events, bus
  // problems, notes); the others are counted as left out.
  void SetRecordLimit(std::size_t limit);
  struct LeftOut {
    std::uint64_t services = 0, edges = 0, events = 0, violations = 0, notes = 0;
    std::uint64_t Total() const { return services + edges + events + violations + notes; }
  };
  LeftOut RecordsLeftOut() const;
  // Every edge also goes to sink as it happens (a waveform written while the calls run).
  void SetEdgeSink(std::function<void(const BusEdge&)> sink) { edgeSink_ = std::move(sink); }
  std::uint64_t ServiceCount() const { return serviceCount_; }
  const std::vector<BoardNote>& Notes() const { return notes_; }
  // The instruction whose service call or register access the board is handling, for the notes
  // it makes (nothing: none).
  void SetNoteSite(std::optional<std::uint32_t> instruction) { noteSite_ = instruction; }
  // The findings of the accesses since the last call of this.
  std::vector<PinFinding> TakePinFindings() { return pinFindings_.empty() ? std::vector<PinFinding>{} : std::exchange(pinFindings_, {}); }
  void ClearPinFindings() { pinFindings_.clear(); }
  // Who holds a bus line low now, and the line on a host pin or a port pin, if it is one.
  LineHolders Holders(BusLine line) const;
  std::optional<BusLine> LineOnPin(int pin) const;
  std::optional<BusLine> LineOnPort(PortPin pin) const;
  bool Scl() const { return scl_; }
  bool Sda() const { return sda_; }
  bool Wired() const { return portBus_ || sclPin_ != sdaPin_; }

 private:
  struct Pin {
    int mode = 0;  // 0: never set up, else the last of kSetupInput / kSetupNormal
    bool latchLow = false;
  };
  bool DriverLow(int pin) const;
  bool HostWired() const { return !portBus_ && sclPin_ != sdaPin_; }
  // What a port access does to the bus lines the driver holds, for the monitor.
  void PortBusActions(std::uint64_t t, bool sclLowBefore, bool sdaLowBefore, bool sclHighBefore, bool sdaHighBefore);
  void LatChanges(int port, std::uint16_t latBefore);
  void CheckShorts();
  // A code touches few pins: a short list searched in order is the quickest map.
  const Pin* FindPin(int pin) const;
  Pin& PinAt(int pin);
  void Settle(std::uint64_t t);
  void Note(std::uint64_t t, const std::string& key, std::string text);

  std::vector<std::pair<int, Pin>> pins_;
  int sclPin_ = 0;
  int sdaPin_ = 0;
  std::vector<std::unique_ptr<Device>> devices_;  // the touch controller first
  Ft6206* touch_;
  PortRegisters* ports_;
  bool portBus_ = false;  // the lines are on port pins
  PortPin sclPort_, sdaPort_;
  BusMonitor monitor_;
  std::vector<BusEdge> edges_;
  std::vector<ServiceCall> services_;
  std::vector<BoardNote> notes_;
  std::optional<std::uint32_t> noteSite_;
  std::set<std::string> noteKeys_;
  bool scl_ = true;
  bool sda_ = true;
  bool driverScl_ = false;
  bool driverSda_ = false;
  bool initialScl_ = true;
  bool initialSda_ = true;
  std::uint64_t now_ = 0;
  std::size_t callStartMark_ = 0;
  std::size_t edgeMark_ = 0;
  std::size_t noteMark_ = 0;
  std::size_t recordLimit_ = SIZE_MAX;
  LeftOut leftOut_;
  std::function<void(const BusEdge&)> edgeSink_;
  std::uint64_t serviceCount_ = 0;
  // The board's last action, when it was a read of a device register (for CanRepeatLastRegisterRead).
  struct RegisterRead {
    bool valid = false;
    std::uint32_t physical = 0;
    unsigned size = 0;
    std::uint32_t value = 0;
  };
  RegisterRead lastRegisterRead_;
  std::vector<PinFinding> pinFindings_;
  bool shorted_ = false;  // a short was found and not yet cleared
};

}  // namespace cfsim

// Decodes an I2C bus from its line transitions and checks fast-mode timing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cfsim {

enum class BusLine { Scl, Sda };

// Who pulls a line low at a moment.
struct LineHolders {
  bool driver = false;  // the code under test, through the host's pin services
  bool device = false;  // the touch controller
};

std::string HolderText(const LineHolders& h);  // "the driver", "the device", "the driver and the device"

struct BusEdge {
  std::uint64_t timePs = 0;
  BusLine line = BusLine::Scl;
  bool level = true;  // the wired level after the edge
  bool scl = true;    // both wired levels after the edge
  bool sda = true;
  LineHolders sclHolders;
  LineHolders sdaHolders;
};

enum class BusEventKind { Start, RepeatedStart, Stop, Byte, BrokenStart, BrokenStop };

struct BusEvent {
  std::uint64_t timePs = 0;
  BusEventKind kind = BusEventKind::Start;
  std::uint8_t value = 0;  // Byte
  bool ack = false;        // Byte: the ninth bit was low
  bool complete = true;    // Byte: false for a byte cut short by START/STOP (value holds the bits so far)
  int bits = 8;
};

// The fast-mode parameters checked.
enum class TimingParameter { tHIGH, tLOW, tSU_STA, tHD_STA, tSU_STO, tBUF };
constexpr int kTimingParameterCount = 6;
const char* TimingParameterName(TimingParameter p);
std::uint64_t FastModeMinimumPs(TimingParameter p);

struct BusViolation {
  std::uint64_t timePs = 0;
  std::string text;
};

// The smallest value seen of one parameter and how often it fell short of the minimum.
struct TimingFigure {
  std::uint64_t count = 0;
  std::uint64_t minPs = 0;
  std::uint64_t minAtPs = 0;
  std::uint64_t maxPs = 0;
  std::uint64_t violations = 0;
};

class BusMonitor {
 public:
  void OnEdge(const BusEdge& edge);
  // Every action of the driver on a line, before its effect reaches the wires, also one that
  // leaves the wired level as it was (releasing SCL while the device holds it low).
  enum class DriverAction { Release, PullLow, Read };
  void OnDriverAction(std::uint64_t t, BusLine line, DriverAction action);
  // Reports what the bus is left with at time t: a transfer with no STOP, a line held low.
  // Returns the findings, which are also kept with the violations.
  std::vector<BusViolation> CheckIdle(std::uint64_t t, bool scl, bool sda, const LineHolders& sclHolders,
                                      const LineHolders& sdaHolders);

  const std::vector<BusEvent>& Events() const { return events_; }
  // At most limit events and as many problems are kept from one call on (MarkRecords); the
  // rest are counted.
  void SetRecordLimit(std::size_t limit) { recordLimit_ = limit; }
  void MarkRecords() {
    eventMark_ = events_.size();
    violationMark_ = violations_.size();
    eventsLeftOut_ = violationsLeftOut_ = 0;
  }
  std::uint64_t EventsLeftOut() const { return eventsLeftOut_; }
  std::uint64_t ViolationsLeftOut() const { return violationsLeftOut_; }
  const std::vector<BusViolation>& Violations() const { return violations_; }
  const TimingFigure& Figure(TimingParameter p) const { return figures_[static_cast<int>(p)]; }
  // The figures since the last StartCallFigures (the start of the current call).
  const TimingFigure& CallFigure(TimingParameter p) const { return callFigures_[static_cast<int>(p)]; }
  void StartCallFigures() {
    for (TimingFigure& f : callFigures_) f = TimingFigure{};
  }

 private:
  void Measure(TimingParameter p, std::uint64_t value, std::uint64_t t);
  void Violation(std::uint64_t t, std::string text);
  void FinishPartialByte(std::uint64_t t);
  void Record(const BusEvent& e);

  std::vector<BusEvent> events_;
  std::vector<BusViolation> violations_;
  std::size_t recordLimit_ = SIZE_MAX;
  std::size_t eventMark_ = 0;
  std::size_t violationMark_ = 0;
  std::uint64_t eventsLeftOut_ = 0;
  std::uint64_t violationsLeftOut_ = 0;
  TimingFigure figures_[kTimingParameterCount]{};
  TimingFigure callFigures_[kTimingParameterCount]{};

  bool scl_ = true;
  bool sda_ = true;
  bool busy_ = false;
  int bits_ = 0;  // SCL rises in the current frame, 0..9
  std::uint8_t shift_ = 0;
  std::optional<std::uint64_t> lastSclRise_;
  std::optional<std::uint64_t> lastSclFall_;
  std::optional<std::uint64_t> lastStart_;  // reset by the first SCL fall after it
  std::optional<std::uint64_t> lastStop_;
  bool pendingBit_ = false;  // SCL is high after a rise: the bit counts when SCL falls again
  bool pendingLevel_ = true;
  std::uint64_t pendingTime_ = 0;
  std::uint64_t byteStart_ = 0;
  // Whether the driver's SDA action now under way follows an SCL release with nothing in
  // between (no SDA action, no reading of SCL): the pattern of a START or a STOP, as opposed to
  // a data bit after a clock-stretch wait, which reads SCL after releasing it.
  bool sclReleasedLast_ = true;  // the driver starts with SCL released
  bool quietSinceRelease_ = true;
  bool sdaActionAfterRelease_ = false;
  std::uint64_t driverSclReleaseTime_ = 0;
  bool reportedStrayClock_ = false;
};

}  // namespace cfsim

/*
 * Follows the I2C bus one edge at a time, turning SCL and SDA transitions into START, STOP and
 * byte events and measuring the times between them against fast-mode minima. OnEdge does the
 * decoding, taking a bit's level when SCL rises and counting it only when SCL falls.
 * OnDriverAction must be called before the edge it causes, since it leaves a flag by which OnEdge
 * tells a START or STOP lost in a clock stretch from ordinary data. CheckIdle reports what is
 * unfinished when a call ends. Events and violations share one limit value, applied to each list
 * separately from the last MarkRecords.
 */
#include "devices/bus_monitor.h"

#include "engine/sim_time.h"

namespace cfsim {

std::string HolderText(const LineHolders& h) {
  if (h.driver && h.device) return "the driver and the device";
  if (h.driver) return "the driver";
  if (h.device) return "the device";
  return "nobody";
}

const char* TimingParameterName(TimingParameter p) {
  switch (p) {
    case TimingParameter::tHIGH: return "tHIGH";
    case TimingParameter::tLOW: return "tLOW";
    case TimingParameter::tSU_STA: return "tSU;STA";
    case TimingParameter::tHD_STA: return "tHD;STA";
    case TimingParameter::tSU_STO: return "tSU;STO";
    case TimingParameter::tBUF: return "tBUF";
  }
  return "?";
}

// Fast-mode (400 kHz) minima.
std::uint64_t FastModeMinimumPs(TimingParameter p) {
  // Values are picoseconds: 600'000 is 0.6 microseconds and 1'300'000 is 1.3.
  switch (p) {
    case TimingParameter::tHIGH: return 600'000;
    case TimingParameter::tLOW: return 1'300'000;
    case TimingParameter::tSU_STA: return 600'000;
    case TimingParameter::tHD_STA: return 600'000;
    case TimingParameter::tSU_STO: return 600'000;
    case TimingParameter::tBUF: return 1'300'000;
  }
  return 0;
}

void BusMonitor::Violation(std::uint64_t t, std::string text) {
  if (violations_.size() - violationMark_ >= recordLimit_) {
    ++violationsLeftOut_;
    return;
  }
  violations_.push_back(BusViolation{t, std::move(text)});
}

void BusMonitor::Record(const BusEvent& e) {
  if (events_.size() - eventMark_ >= recordLimit_) {
    ++eventsLeftOut_;
    return;
  }
  events_.push_back(e);
}

namespace {
// Returns whether value falls short of minimum.
bool Count(TimingFigure& f, std::uint64_t value, std::uint64_t t, std::uint64_t minimum) {
  // The test for count 0 is needed because minPs starts at 0, which no later value could undercut.
  if (f.count == 0 || value < f.minPs) {
    f.minPs = value;
    f.minAtPs = t;
  }
  if (f.count == 0 || value > f.maxPs) f.maxPs = value;
  ++f.count;
  // A value equal to the minimum passes: for tHIGH, 600'000 is accepted and 599'999 is a
  // violation.
  if (value >= minimum) return false;
  ++f.violations;
  return true;
}
}  // namespace

void BusMonitor::Measure(TimingParameter p, std::uint64_t value, std::uint64_t t) {
  const std::uint64_t minimum = FastModeMinimumPs(p);
  // The figures of the call and of the whole run are both updated, but only the second result
  // raises a violation, so a short time is reported once.
  Count(callFigures_[static_cast<int>(p)], value, t, minimum);
  if (Count(figures_[static_cast<int>(p)], value, t, minimum)) {
    Violation(t, std::string(TimingParameterName(p)) + " " + FormatDuration(value) + " is below the fast-mode minimum " +
                     FormatDuration(minimum));
  }
}

// Called when SDA moves while SCL is high, which ends any byte under way. The bits so far stay
// right-aligned: 1, 0, 1 give value 5 with bits 3. Between bytes bits_ is 0 and nothing is
// recorded.
void BusMonitor::FinishPartialByte(std::uint64_t t) {
  if (bits_ == 0) return;
  BusEvent e;
  e.timePs = byteStart_;
  e.kind = BusEventKind::Byte;
  e.value = shift_;
  e.complete = false;
  e.bits = bits_;
  Record(e);
  Violation(t, "SDA changed while SCL was high after " + std::to_string(bits_) + " bit" + (bits_ == 1 ? "" : "s") +
                   " of a byte");
  bits_ = 0;
  shift_ = 0;
}

// Releasing SCL and then moving SDA sets sdaActionAfterRelease_. Releasing SCL, reading it and
// then moving SDA does not, as that is a driver waiting out a clock stretch before a data bit. A
// second SDA action after the same release does not count either.
void BusMonitor::OnDriverAction(std::uint64_t t, BusLine line, DriverAction action) {
  if (line == BusLine::Scl) {
    sdaActionAfterRelease_ = false;
    if (action == DriverAction::Release) {
      sclReleasedLast_ = true;
      quietSinceRelease_ = true;
      driverSclReleaseTime_ = t;
    } else if (action == DriverAction::PullLow) {
      sclReleasedLast_ = false;
    } else {
      quietSinceRelease_ = false;
    }
    return;
  }
  if (action == DriverAction::Read) return;
  sdaActionAfterRelease_ = sclReleasedLast_ && quietSinceRelease_;
  quietSinceRelease_ = false;
}

void BusMonitor::OnEdge(const BusEdge& edge) {
  const std::uint64_t t = edge.timePs;
  if (edge.line == BusLine::Scl) {
    scl_ = edge.level;
    if (edge.level) {
      if (lastSclFall_) Measure(TimingParameter::tLOW, t - *lastSclFall_, t);
      lastSclRise_ = t;
      // The bit is only pending here, because SDA may still move while SCL is high and make this a
      // START or STOP instead.
      pendingBit_ = true;
      pendingLevel_ = edge.sda;
      pendingTime_ = t;
      // Reported once per idle spell; the next START arms it again.
      if (!busy_ && !reportedStrayClock_) {
        Violation(t, "SCL clocked with no START before it");
        reportedStrayClock_ = true;
      }
    } else {
      if (lastSclRise_) Measure(TimingParameter::tHIGH, t - *lastSclRise_, t);
      if (lastStart_) {
        Measure(TimingParameter::tHD_STA, t - *lastStart_, t);
        // Cleared so that only the first SCL fall after a START is measured as its hold time.
        lastStart_.reset();
      }
      lastSclFall_ = t;
      if (pendingBit_ && busy_) {
        if (bits_ == 0) byteStart_ = pendingTime_;
        ++bits_;
        // The first eight bits shift in from the most significant end, so 0, 1, 1, 1, 0, 0, 0, 0
        // give 0x70. The ninth is the acknowledge bit, low meaning ACK, and completes the event.
        if (bits_ <= 8) {
          shift_ = static_cast<std::uint8_t>((shift_ << 1) | (pendingLevel_ ? 1 : 0));
        } else {
          BusEvent e;
          e.timePs = byteStart_;
          e.kind = BusEventKind::Byte;
          e.value = shift_;
          e.ack = !pendingLevel_;
          Record(e);
          bits_ = 0;
          shift_ = 0;
        }
      }
      pendingBit_ = false;
    }
    return;
  }

  // SDA
  sda_ = edge.level;
  const bool startStopIntent = sdaActionAfterRelease_;
  // The flag serves a single SDA edge; left set, it could mark a later edge made by the device as
  // the driver's.
  sdaActionAfterRelease_ = false;
  if (edge.scl) {
    // The pending bit must go before FinishPartialByte runs. In a normal STOP after an ACK, SCL
    // has risen once more but bits_ is still 0, so no partial byte is reported.
    pendingBit_ = false;
    FinishPartialByte(t);
    if (!edge.level) {
      BusEvent e;
      e.timePs = t;
      e.kind = busy_ ? BusEventKind::RepeatedStart : BusEventKind::Start;
      // A repeated START is timed from the last SCL rise, a first START from the last STOP if
      // there was one.
      if (busy_) {
        if (lastSclRise_) Measure(TimingParameter::tSU_STA, t - *lastSclRise_, t);
      } else if (lastStop_) {
        Measure(TimingParameter::tBUF, t - *lastStop_, t);
      }
      Record(e);
      busy_ = true;
      lastStart_ = t;
      reportedStrayClock_ = false;
    } else {
      BusEvent e;
      e.timePs = t;
      e.kind = BusEventKind::Stop;
      if (lastSclRise_) Measure(TimingParameter::tSU_STO, t - *lastSclRise_, t);
      if (!busy_) Violation(t, "STOP with no START before it");
      Record(e);
      busy_ = false;
      lastStop_ = t;
      // Without this, a STOP before any SCL fall would leave the old START to be timed at a much
      // later fall.
      lastStart_.reset();
    }
    return;
  }
  // SDA moved while SCL is low. That is ordinary data set-up, unless the driver moved SDA right
  // after releasing SCL and only the device still holds SCL low: then the driver was making a
  // START (SDA falling) or a STOP (SDA rising) and the clock stretch swallowed it.
  if (startStopIntent && edge.sclHolders.device && !edge.sclHolders.driver) {
    BusEvent e;
    e.timePs = t;
    e.kind = edge.level ? BusEventKind::BrokenStop : BusEventKind::BrokenStart;
    Record(e);
    Violation(t, std::string(edge.level ? "STOP" : "START") + " lost: SDA " + (edge.level ? "rose" : "fell") +
                     " while the device held SCL low (the driver released SCL " +
                     FormatDuration(t - driverSclReleaseTime_) + " before)");
  }
}

// Changes no decoding state, so a transfer left open is reported again at each check until a STOP
// arrives. The returned list is complete even when the record limit keeps some findings out of
// violations_.
std::vector<BusViolation> BusMonitor::CheckIdle(std::uint64_t t, bool scl, bool sda, const LineHolders& sclHolders,
                                                const LineHolders& sdaHolders) {
  std::vector<BusViolation> found;
  if (busy_) {
    std::uint64_t since = 0;
    // Searches from the newest event back, so the time named is that of the latest recorded START,
    // repeated ones included.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->kind == BusEventKind::Start || it->kind == BusEventKind::RepeatedStart) {
        since = it->timePs;
        break;
      }
    }
    found.push_back(BusViolation{t, "bus left busy: no STOP after the START at " + FormatTime(since)});
  }
  if (!scl) found.push_back(BusViolation{t, "bus left busy: SCL held low by " + HolderText(sclHolders)});
  if (!sda) found.push_back(BusViolation{t, "bus left busy: SDA held low by " + HolderText(sdaHolders)});
  for (const BusViolation& v : found) Violation(v.timePs, v.text);
  return found;
}

}  // namespace cfsim

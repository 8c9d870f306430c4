// What sits on the board around the CPU, behind one interface: a peripheral with registers in
// the memory map, a chip on the I2C lines, or both. Each device answers the same few entry
// points, all with a default that does nothing, and the board keeps a list of them and
// dispatches: accesses by address range, line changes to every device, time to the device whose
// next event is due. A new device is one class and one registration (Board::AddDevice).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cfsim {

// A range of physical addresses (the address with its segment bits cleared: 0xBF886000 and
// 0x9F886000 are both 0x1F886000).
struct AddressRange {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  bool Holds(std::uint32_t physical) const { return physical - start < size; }
};

// The wired levels of the I2C lines, true for high.
struct BusLevels {
  bool scl = true;
  bool sda = true;
};

// The lines a device pulls low (every line is open drain with a pull-up).
struct LinePulls {
  bool scl = false;
  bool sda = false;
};

class Device {
 public:
  virtual ~Device() = default;

  // How messages name it ("the touch controller", "port registers").
  virtual std::string Name() const = 0;

  // The memory bus. The physical ranges whose accesses come here; none for a device that only
  // sits on the lines. An access is 1, 2 or 4 bytes, aligned, at a physical address in one of
  // the ranges, at simulated time t (picoseconds).
  virtual std::vector<AddressRange> Ranges() const { return {}; }
  virtual std::uint32_t Read(std::uint64_t /*t*/, std::uint32_t /*physical*/, unsigned /*size*/) { return 0; }
  virtual void Write(std::uint64_t /*t*/, std::uint32_t /*physical*/, unsigned /*size*/, std::uint32_t /*value*/) {}
  // What a read would answer now, for a register whose reads change nothing (no side effect, no
  // record); none for any other. A polling loop on such a register can be jumped over.
  virtual std::optional<std::uint32_t> Peek(std::uint32_t /*physical*/, unsigned /*size*/) const { return std::nullopt; }

  // The I2C lines. The wired levels after a change at time t; the device reacts at once, and
  // what it pulls afterwards is read back through Pulls.
  virtual void OnLines(std::uint64_t /*t*/, BusLevels /*levels*/) {}
  virtual LinePulls Pulls() const { return {}; }

  // Time. The next moment the device changes of itself (the end of a clock stretch), UINT64_MAX
  // when none is due; StepTo lets what is due up to t happen.
  virtual std::uint64_t NextEventPs() const { return UINT64_MAX; }
  virtual void StepTo(std::uint64_t /*t*/) {}
};

}  // namespace cfsim

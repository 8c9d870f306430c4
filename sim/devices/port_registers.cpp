#include "devices/port_registers.h"

namespace cfsim {
namespace {

// The ports of the 64-pin part: the bits that have a pin, and the pins that are analog inputs
// (whose ANSEL bit is 1 after a reset). Port A has no pins on this package.
struct PortLayout {
  char letter;
  std::uint16_t bits;
  std::uint16_t analog;
};
constexpr std::array<PortLayout, PortRegisters::kPortCount> kLayout = {{
    {'A', 0x0000, 0x0000},
    {'B', 0xFFFF, 0xFFFF},  // B0-B15, AN0-AN15
    {'C', 0xF000, 0x0000},  // C12-C15 (oscillator pins)
    {'D', 0x0FFF, 0x000E},  // D0-D11, analog D1-D3
    {'E', 0x00FF, 0x00F4},  // E0-E7, analog E2, E4-E7
    {'F', 0x007B, 0x0000},  // F0, F1, F3-F6
    {'G', 0x03CC, 0x03C0},  // G2, G3, G6-G9, analog G6-G9
}};

// The registers of a port's block, each 16 bytes apart (the word, then CLR, SET and INV), with
// the bits a write may change and the value after a reset; a mask of 0xFFFF stands for the
// port's pins, 0xFFFE for its analog pins.
struct RegisterRow {
  PortRegister reg;
  const char* name;
  std::uint16_t writable;
  std::uint16_t reset;
};
constexpr std::uint16_t kPins = 0xFFFF;
constexpr std::uint16_t kAnalog = 0xFFFE;
constexpr RegisterRow kRegisters[] = {
    {PortRegister::Ansel, "ANSEL", kAnalog, kAnalog},
    {PortRegister::Tris, "TRIS", kPins, kPins},
    {PortRegister::Port, "PORT", 0, 0},  // reads the pins; a write goes to LAT
    {PortRegister::Lat, "LAT", kPins, 0},
    {PortRegister::Odc, "ODC", kPins, 0},
    {PortRegister::Cnpu, "CNPU", kPins, 0},
    {PortRegister::Cnpd, "CNPD", kPins, 0},
    {PortRegister::Cncon, "CNCON", 0xA000, 0},  // ON (bit 15) and SIDL (bit 13)
    {PortRegister::Cnen, "CNEN", kPins, 0},
    {PortRegister::Cnstat, "CNSTAT", kPins, 0},
};
constexpr std::uint32_t kRegisterStride = 0x10;
constexpr const char* kSuffix[] = {"", "CLR", "SET", "INV"};

std::uint16_t Resolve(std::uint16_t mask, int port) {
  const PortLayout& p = kLayout[static_cast<std::size_t>(port)];
  if (mask == kPins) return p.bits;
  if (mask == kAnalog) return p.analog;
  return p.bits != 0 ? mask : 0;
}

const RegisterRow& Row(PortRegister r) { return kRegisters[static_cast<std::size_t>(r)]; }

std::uint16_t Bit(int bit) { return static_cast<std::uint16_t>(1u << bit); }

}  // namespace

std::optional<PortPin> ParsePortPin(std::string_view text) {
  if (text.size() < 3 || text.size() > 4 || text[0] != 'R') return std::nullopt;
  const int port = text[1] - 'A';
  if (port < 0 || port >= PortRegisters::kPortCount) return std::nullopt;
  int bit = 0;
  for (char c : text.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    bit = bit * 10 + (c - '0');
  }
  if (text.size() == 4 && text[2] == '0') return std::nullopt;  // "RB05"
  const PortPin pin{port, bit};
  if (bit > 15 || !PortRegisters::Exists(pin)) return std::nullopt;
  return pin;
}

std::string PortPinName(PortPin pin) {
  return std::string("R") + kLayout[static_cast<std::size_t>(pin.port)].letter + std::to_string(pin.bit);
}

PortRegisters::PortRegisters() {
  for (int p = 0; p < kPortCount; ++p) {
    for (const RegisterRow& row : kRegisters) Reg(p, row.reg) = Resolve(row.reset, p);
    ports_[static_cast<std::size_t>(p)].level = Levels(p);
  }
}

bool PortRegisters::Exists(PortPin pin) {
  return pin.port >= 0 && pin.port < kPortCount && pin.bit >= 0 && pin.bit < 16 && (ExistingBits(pin.port) & Bit(pin.bit)) != 0;
}

std::uint16_t PortRegisters::ExistingBits(int port) { return kLayout[static_cast<std::size_t>(port)].bits; }

std::optional<std::pair<int, PortRegister>> PortRegisters::RegisterAt(std::uint32_t offset) {
  if (offset >= kSpan) return std::nullopt;
  const std::uint32_t index = (offset % kBlockSize) / kRegisterStride;
  if (index >= std::size(kRegisters)) return std::nullopt;
  return std::pair{static_cast<int>(offset / kBlockSize), kRegisters[index].reg};
}

std::string PortRegisters::RegisterName(std::uint32_t offset) {
  std::optional<std::pair<int, PortRegister>> at = RegisterAt(offset);
  if (!at) return "";
  return std::string(Row(at->second).name) + kLayout[static_cast<std::size_t>(at->first)].letter +
         kSuffix[(offset % kRegisterStride) / 4];
}

std::uint16_t PortRegisters::Value(int port, PortRegister r) const {
  if (r == PortRegister::Port) return static_cast<std::uint16_t>(ports_[static_cast<std::size_t>(port)].level & ~Value(port, PortRegister::Ansel));
  return ports_[static_cast<std::size_t>(port)].regs[static_cast<std::size_t>(r)];
}

std::optional<std::uint32_t> PortRegisters::ReadRegister(std::uint32_t offset, unsigned size) const {
  std::optional<std::pair<int, PortRegister>> at = RegisterAt(offset);
  if (!at || (size != 1 && size != 2 && size != 4) || offset % size != 0) return std::nullopt;
  if (offset % kRegisterStride >= 4) return 0u;  // CLR, SET and INV
  const std::uint32_t word = Value(at->first, at->second);
  const unsigned shift = (offset % 4) * 8;
  const std::uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
  return (word >> shift) & mask;
}

bool PortRegisters::WriteRegister(std::uint64_t timePs, std::uint32_t offset, unsigned size, std::uint32_t value) {
  std::optional<std::pair<int, PortRegister>> at = RegisterAt(offset);
  if (!at || (size != 1 && size != 2 && size != 4) || offset % size != 0) return false;
  const int port = at->first;
  // Writes to PORT go to LAT, as on the chip.
  const PortRegister target = at->second == PortRegister::Port ? PortRegister::Lat : at->second;
  const unsigned shift = (offset % 4) * 8;
  const std::uint32_t lane = (size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1) << shift;
  const std::uint32_t bits = (value << shift) & lane;
  std::uint16_t& reg = Reg(port, target);
  std::uint32_t next = reg;
  switch ((offset % kRegisterStride) / 4) {
    case 0: next = (next & ~lane) | bits; break;
    case 1: next &= ~bits; break;
    case 2: next |= bits; break;
    case 3: next ^= bits; break;
  }
  const std::uint16_t writable = Resolve(Row(target).writable, port);
  reg = static_cast<std::uint16_t>((reg & ~writable) | (next & writable));
  Update(timePs, port);
  return true;
}

std::vector<AddressRange> PortRegisters::Ranges() const {
  std::vector<AddressRange> ranges;
  for (std::uint32_t port = 0; port < kPortCount; ++port) {
    ranges.push_back(AddressRange{kPhysicalBase + port * kBlockSize, static_cast<std::uint32_t>(std::size(kRegisters)) * kRegisterStride});
  }
  return ranges;
}

std::uint32_t PortRegisters::Read(std::uint64_t, std::uint32_t physical, unsigned size) {
  return ReadRegister(physical - kPhysicalBase, size).value_or(0);
}

void PortRegisters::Write(std::uint64_t t, std::uint32_t physical, unsigned size, std::uint32_t value) {
  (void)WriteRegister(t, physical - kPhysicalBase, size, value);
}

bool PortRegisters::DrivesLow(PortPin pin) const {
  const std::uint16_t m = Bit(pin.bit);
  return Exists(pin) && (Value(pin.port, PortRegister::Tris) & m) == 0 && (Value(pin.port, PortRegister::Lat) & m) == 0;
}

bool PortRegisters::DrivesHigh(PortPin pin) const {
  const std::uint16_t m = Bit(pin.bit);
  return Exists(pin) && (Value(pin.port, PortRegister::Tris) & m) == 0 && (Value(pin.port, PortRegister::Lat) & m) != 0 &&
         (Value(pin.port, PortRegister::Odc) & m) == 0;
}

bool PortRegisters::Level(PortPin pin) const {
  return (ports_[static_cast<std::size_t>(pin.port)].level & Bit(pin.bit)) != 0;
}

// A push-pull output sets its pin; an open-drain output at 0 pulls it low. Otherwise a device
// outside decides it, then a pull-up on the line, then the chip's pull-up (CNPU) or pull-down
// (CNPD), then the resting level. Where the chip and a device disagree, a low wins.
std::uint16_t PortRegisters::Levels(int port) const {
  const Port& p = ports_[static_cast<std::size_t>(port)];
  const std::uint16_t tris = Value(port, PortRegister::Tris);
  const std::uint16_t lat = Value(port, PortRegister::Lat);
  const std::uint16_t odc = Value(port, PortRegister::Odc);
  const std::uint16_t chipLow = static_cast<std::uint16_t>(~tris & ~lat);
  const std::uint16_t chipHigh = static_cast<std::uint16_t>(~tris & lat & ~odc);
  const std::uint16_t cnpu = Value(port, PortRegister::Cnpu);
  const std::uint16_t cnpd = Value(port, PortRegister::Cnpd);
  std::uint16_t level = p.resting;
  level = static_cast<std::uint16_t>((level & ~cnpd) | cnpu);
  level = static_cast<std::uint16_t>(level | p.outsidePullUp);
  level = static_cast<std::uint16_t>((level & ~p.outsideLow) | p.outsideHigh);
  level = static_cast<std::uint16_t>((level | chipHigh) & ~chipLow & ~p.outsideLow);
  return static_cast<std::uint16_t>(level & ExistingBits(port));
}

void PortRegisters::Update(std::uint64_t timePs, int port) {
  Port& p = ports_[static_cast<std::size_t>(port)];
  const std::uint16_t before = p.level;
  p.level = Levels(port);
  const std::uint16_t changed = static_cast<std::uint16_t>(before ^ p.level);
  const std::uint16_t driven = static_cast<std::uint16_t>(~Value(port, PortRegister::Tris) & ExistingBits(port));
  // A change notice needs the module on (CNCON.ON) and the pin enabled (CNEN).
  if ((Value(port, PortRegister::Cncon) & 0x8000) != 0) {
    Reg(port, PortRegister::Cnstat) |= static_cast<std::uint16_t>(changed & Value(port, PortRegister::Cnen));
  }
  const std::uint16_t fresh = static_cast<std::uint16_t>((changed | driven) & ~touched_[static_cast<std::size_t>(port)]);
  touched_[static_cast<std::size_t>(port)] |= static_cast<std::uint16_t>(changed | driven);
  if (!edgeSink_) return;
  for (int bit = 0; bit < 16; ++bit) {
    // A pin the chip begins to drive at its level is reported once, so that it shows from then on.
    if (((changed | fresh) & Bit(bit)) != 0) edgeSink_(PinEdge{timePs, PortPin{port, bit}, (p.level & Bit(bit)) != 0});
  }
}

void PortRegisters::SetRestingLevel(PortPin pin, bool level) {
  if (!Exists(pin)) return;
  Port& p = ports_[static_cast<std::size_t>(pin.port)];
  p.resting = static_cast<std::uint16_t>(level ? p.resting | Bit(pin.bit) : p.resting & ~Bit(pin.bit));
  p.level = Levels(pin.port);
}

void PortRegisters::SetOutside(std::uint64_t timePs, PortPin pin, OutsideDrive drive) {
  if (!Exists(pin)) return;
  Port& p = ports_[static_cast<std::size_t>(pin.port)];
  const std::uint16_t m = Bit(pin.bit);
  p.outsideLow = static_cast<std::uint16_t>(drive == OutsideDrive::Low ? p.outsideLow | m : p.outsideLow & ~m);
  p.outsideHigh = static_cast<std::uint16_t>(drive == OutsideDrive::High ? p.outsideHigh | m : p.outsideHigh & ~m);
  Update(timePs, pin.port);
}

void PortRegisters::SetOutsidePullUp(PortPin pin, bool pullUp) {
  if (!Exists(pin)) return;
  Port& p = ports_[static_cast<std::size_t>(pin.port)];
  const std::uint16_t m = Bit(pin.bit);
  p.outsidePullUp = static_cast<std::uint16_t>(pullUp ? p.outsidePullUp | m : p.outsidePullUp & ~m);
  p.level = Levels(pin.port);
}

}  // namespace cfsim

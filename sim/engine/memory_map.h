// The chip's memory as the simulator lays it out: program flash with the host's call table at
// its start and the loaded blocks after it, the boot memory with the host's service stubs and
// the return address of every call, and RAM with the host's variables, the BASIC arguments and
// the stack. Addresses are kseg0 unless named physical (the address with its segment bits
// cleared, which kseg0 and kseg1 share).
#pragma once

#include <cstdint>

namespace cfsim {

// Program flash.
constexpr std::uint32_t kFlashBase = 0x9D000000;
constexpr std::uint32_t kFlashPhysical = 0x1D000000;
constexpr std::uint32_t kFlashSize = 512 * 1024;
constexpr std::uint32_t kHostTableSize = 0x100;  // 64 slots of the host's call table
constexpr std::uint32_t kSlotCount = kHostTableSize / 4;
constexpr std::uint32_t kDefaultLoadAddress = 0x9D030000;
constexpr std::uint32_t kBlockGap = 0x100;  // erased flash between two loaded blocks
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

// Boot memory: the return address of every call, and one "jr ra; nop" stub per table slot.
constexpr std::uint32_t kTrapAddress = 0xBFC00000;
constexpr std::uint32_t kBootPhysical = 0x1FC00000;
constexpr std::uint32_t kBootSize = 12 * 1024;
constexpr std::uint32_t kStubBase = 0xBFC00100;
constexpr std::uint32_t kStubSize = 8;

// RAM.
constexpr std::uint32_t kRamBase = 0x80000000;
constexpr std::uint32_t kRamPhysical = 0x00000000;
constexpr std::uint32_t kRamSize = 128 * 1024;
constexpr std::uint32_t kCpuClockAddress = kRamBase;
constexpr std::uint32_t kOptionsAddress = kRamBase + 0x40;
constexpr std::uint32_t kOptionsSize = 64;
constexpr std::uint32_t kArgumentsAddress = kRamBase + 0x100;
constexpr std::uint32_t kStackTop = kRamBase + kRamSize;

// The peripheral registers (0xBF800000-0xBF8FFFFF); of them cfsim has the I/O ports.
constexpr std::uint32_t kPeripheralPhysical = 0x1F800000;
constexpr std::uint32_t kPeripheralSize = 0x100000;

// The stack a call may use below its first stack pointer, by default: a CFunction runs on the
// interpreter's own stack, deep in its calls, and gets a few frames' worth, not the RAM left.
constexpr std::uint32_t kDefaultStackBytes = 4096;
constexpr std::uint32_t kMaxStackBytes = kRamSize - 0x1000;  // the first page holds the host's data

// An address below this in the user segment counts as a null pointer with an offset (a field of
// a record reached through a null pointer), any other there as a wild pointer.
constexpr std::uint32_t kNullPointerRange = 0x10000;

// The emulator maps memory in pages.
constexpr std::uint32_t kPageSize = 4096;

// Slots of the host's call table (byte offsets from 0x9D000000).
constexpr std::uint32_t kSlotCpuClock = 0x00;
constexpr std::uint32_t kSlotPinSetup = 0x10;
constexpr std::uint32_t kSlotPinDrive = 0x1C;
constexpr std::uint32_t kSlotPinLevel = 0x20;
constexpr std::uint32_t kSlotOptions = 0x90;

// option_s fields the driver uses.
constexpr std::uint32_t kOptionLcdCd = 44;     // SCL pin
constexpr std::uint32_t kOptionLcdReset = 46;  // SDA pin

// Words of the host's stubs; a NOP also takes the place of a core-timer read once it has run
// (its hook gives the Count).
constexpr std::uint32_t kNop = 0x00000000;
constexpr std::uint32_t kJrRa = 0x03E00008;

// mfc0 rt, $9, 0 and mtc0 rt, $9, 0: opcode COP0, rs MF/MT, rd 9, select 0.
constexpr std::uint32_t kCop0Mask = 0xFFE0FFFF;
constexpr std::uint32_t kMfc0Count = 0x40004800;
constexpr std::uint32_t kMtc0Count = 0x40804800;

constexpr std::uint32_t Physical(std::uint32_t address) { return address & 0x1FFFFFFF; }
// kseg0 (0x80000000-0x9FFFFFFF) and kseg1 (0xA0000000-0xBFFFFFFF), where the chip's memory is.
constexpr bool InKseg01(std::uint32_t address) { return (address >> 29) == 4 || (address >> 29) == 5; }

// Whether a read of size bytes at a table offset lies within one slot this host provides.
bool ProvidedSlot(std::uint32_t offset, std::uint32_t size);

}  // namespace cfsim

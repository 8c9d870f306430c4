// The toolkit's port header against the chip cfsim simulates: every register macro of
// pic32ports.h is the address of the register it is named after, its CLR, SET and INV forms
// included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "devices/port_registers.h"
#include "pic32ports.h"

// The macros' addresses as numbers: PIC32_REGISTER is expanded where a macro is used.
#undef PIC32_REGISTER
#define PIC32_REGISTER(address) (address)

namespace cfsim {
namespace {

struct Macro {
  const char* name;
  std::uint32_t address;
};

#define PORT_MACRO_FORMS(reg, port) \
  {#reg #port, reg##port}, {#reg #port "CLR", reg##port##CLR}, {#reg #port "SET", reg##port##SET}, \
      {#reg #port "INV", reg##port##INV}
#define PORT_MACROS(port)                                                                              \
  PORT_MACRO_FORMS(ANSEL, port), PORT_MACRO_FORMS(TRIS, port), PORT_MACRO_FORMS(PORT, port),           \
      PORT_MACRO_FORMS(LAT, port), PORT_MACRO_FORMS(ODC, port), PORT_MACRO_FORMS(CNPU, port),          \
      PORT_MACRO_FORMS(CNPD, port), PORT_MACRO_FORMS(CNCON, port), PORT_MACRO_FORMS(CNEN, port),       \
      PORT_MACRO_FORMS(CNSTAT, port)

constexpr Macro kMacros[] = {PORT_MACROS(B), PORT_MACROS(C), PORT_MACROS(D),
                             PORT_MACROS(E), PORT_MACROS(F), PORT_MACROS(G)};

TEST(PortHeader, EveryRegisterMacroIsTheAddressOfTheRegisterItNames) {
  EXPECT_EQ(std::size(kMacros), 240u);
  for (const Macro& m : kMacros) {
    // Through KSEG1, uncached, as peripheral registers must be reached.
    EXPECT_EQ(m.address & 0xE0000000u, 0xA0000000u) << m.name;
    EXPECT_EQ(PortRegisters::RegisterName((m.address & 0x1FFFFFFFu) - PortRegisters::kPhysicalBase), m.name)
        << std::hex << m.address;
  }
  EXPECT_EQ(PORT_BIT(15), 0x8000u);
}

}  // namespace
}  // namespace cfsim

// The pieces of what a failed call says: addresses, table slots, and the words the emulator is
// not given. The sentences themselves are built by the machine (fault_text.cpp), which knows the
// blocks and the registers.
#pragma once

#include <cstdint>
#include <string>

namespace cfsim {

// "0x9D030044"
std::string Hex32(std::uint64_t value);
// "HostPinLevel", or "0x24" for a slot this host does not provide.
std::string SlotName(std::uint32_t offset);
// Why a word of the listing is not given to the emulator, or "" when it is.
std::string GuardText(std::uint32_t word);

}  // namespace cfsim

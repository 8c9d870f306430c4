// Calls into program flash: the JALs that the listing rewrites into position-independent BALs,
// and so the only absolute calls the check lets through.
#pragma once

#include <cstdint>

#include "mips/decoder.h"

namespace mips {

// A JAL whose target lies in program flash, 9D000000 to 9D3FFFFC (the word begins with "0F4"):
// its target field's top six bits are those of 9D0xxxxx.
inline bool IsFlashCall(std::uint32_t word) { return IsJal(word) && (word & 0x03F00000u) == 0x03400000u; }

}  // namespace mips

// Calls into program flash: the JALs that the listing rewrites into position-independent BALs,
// and so the only absolute calls the check lets through.
#pragma once

#include <cstdint>

namespace cfconv {

// A JAL whose target lies in program flash (9D0xxxxx): the word begins with "0F4".
inline bool IsFlashCall(std::uint32_t word) { return (word >> 20) == 0x0F4; }

}  // namespace cfconv

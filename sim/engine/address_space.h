// Room in this process's address space for the emulator: Unicorn reserves its translation buffer
// when it starts, and a failure there ends the process with Unicorn's own line, so cfsim looks
// first and refuses with one line of its own.
#pragma once

#include <cstdint>

#include "sim_error.h"

namespace cfsim {

// What Unicorn reserves for translated code: a size asked for where this Unicorn takes one (a
// CFunction is at most a few hundred KiB of code), else the 1 GiB that Unicorn 2.0 always takes.
std::uint64_t TranslationBufferBytes();

// A failure that says how much the emulator needs and what the limit on the address space
// (ulimit -v) leaves, when it leaves too little; nothing when there is room.
SimResult<> CheckRoomForEmulator();

}  // namespace cfsim

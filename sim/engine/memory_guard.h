// The memory guard's rules. RAM is the interpreter's: a call may use its stack (down to its
// budget), the BASIC arguments cfsim gave it and the host's records that the table hands out
// (the CPU clock and the option record), and what --allow-ram opens. The guard says what an
// access may touch, which pages the code may use whole, what a wrong access says, and how deep
// the stack went; the machine's hooks ask it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/device.h"
#include "engine/basic_value.h"
#include "engine/call_arguments.h"
#include "engine/memory_map.h"

namespace cfsim {

// Above a call's first stack pointer: the save area of the four register arguments, the
// callee's to use, and the words of the arguments after them.
constexpr std::uint32_t kCallSaveArea = kMaxCallArguments * 4;
// A call's first stack pointer.
constexpr std::uint32_t kFirstStackPointer = kStackTop - kCallSaveArea;

// A BASIC argument of the running call, a range of its own (physical).
struct GuardedArgument {
  AddressRange range;
  std::size_t index;  // from 0
  BasicType type;
};

class MemoryGuard {
 public:
  // allowed: physical ranges the code may always use; stackBytes: the stack's budget.
  MemoryGuard(std::vector<AddressRange> allowed, std::uint32_t stackBytes)
      : allowed_(std::move(allowed)), stackBytes_(stackBytes) {}

  // The lowest address the stack may reach.
  std::uint32_t StackLow() const { return kFirstStackPointer - stackBytes_; }

  // A call starts with these arguments and its first stack pointer.
  void StartCall(std::vector<GuardedArgument> arguments);
  // Whether the whole access lies in memory the running call may use.
  bool Allowed(std::uint32_t physical, unsigned size) const;
  // Whether the code may use the whole page at physical, whatever the call's arguments.
  bool WholePage(std::uint32_t physical) const;
  // What an access to physical that is not allowed touched: "store to 0xA0000100, which is
  // interpreter memory: ...". address is as the code wrote it; sp the stack pointer.
  std::string AccessText(bool store, std::uint32_t physical, std::uint32_t address, std::uint32_t sp) const;
  // "3 bytes past the end of argument 2 (a STRING of 256 bytes)" for an address in the free
  // bytes after an argument's buffer; "" for any other.
  std::string PastArgumentText(std::uint32_t physical) const;

  // The stack pointer is sp, and the word about to run makes it next. The deepest so far is
  // kept; the text of the fault, when next goes below the budget.
  std::optional<std::string> StackMoves(std::uint32_t sp, std::uint32_t next);
  // The stack pointer as the call left it.
  void SawStackPointer(std::uint32_t sp) { lowestSp_ = std::min(lowestSp_, sp); }
  // The deepest the stack went below the call's first stack pointer.
  std::uint32_t StackDepth() const { return kFirstStackPointer - std::min(lowestSp_, kFirstStackPointer); }

 private:
  std::vector<AddressRange> allowed_;
  std::uint32_t stackBytes_;
  std::vector<GuardedArgument> arguments_;  // of the running call
  std::uint32_t lowestSp_ = kFirstStackPointer;  // the running call's deepest stack pointer
};

}  // namespace cfsim

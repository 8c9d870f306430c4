// The registers gdb sees, in the numbering of gdb's MIPS target (the order of the 'g' packet):
// r0-r31, status, lo, hi, badvaddr, cause, pc, then the FPU's f0-f31, fcsr and fir, which this
// chip does not have and which are always reported unavailable.
#pragma once

#include <string>

namespace cfsim::gdb {

constexpr int kStatusRegister = 32;
constexpr int kLoRegister = 33;
constexpr int kHiRegister = 34;
constexpr int kBadVAddrRegister = 35;
constexpr int kCauseRegister = 36;
constexpr int kPcRegister = 37;
constexpr int kFirstFpuRegister = 38;
constexpr int kRegisterCount = 72;

// The target description (qXfer:features:read, annex "target.xml"). gdb's MIPS target wants
// the FPU's feature present; its registers are there only to be unavailable.
const std::string& TargetXml();

}  // namespace cfsim::gdb

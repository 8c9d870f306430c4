// Unicorn's numbers of the 32 general registers, in the order of their MIPS numbers: the one
// table the machine and the debugger's register access read them through.
#pragma once

#include <unicorn/unicorn.h>

namespace cfsim {

inline constexpr int kUnicornGpr[32] = {
    UC_MIPS_REG_ZERO, UC_MIPS_REG_AT, UC_MIPS_REG_V0, UC_MIPS_REG_V1, UC_MIPS_REG_A0, UC_MIPS_REG_A1,
    UC_MIPS_REG_A2,   UC_MIPS_REG_A3, UC_MIPS_REG_T0, UC_MIPS_REG_T1, UC_MIPS_REG_T2, UC_MIPS_REG_T3,
    UC_MIPS_REG_T4,   UC_MIPS_REG_T5, UC_MIPS_REG_T6, UC_MIPS_REG_T7, UC_MIPS_REG_S0, UC_MIPS_REG_S1,
    UC_MIPS_REG_S2,   UC_MIPS_REG_S3, UC_MIPS_REG_S4, UC_MIPS_REG_S5, UC_MIPS_REG_S6, UC_MIPS_REG_S7,
    UC_MIPS_REG_T8,   UC_MIPS_REG_T9, UC_MIPS_REG_K0, UC_MIPS_REG_K1, UC_MIPS_REG_GP, UC_MIPS_REG_SP,
    UC_MIPS_REG_FP,   UC_MIPS_REG_RA};

}  // namespace cfsim

// MIPS32 words written by hand for the simulator's tests: a few encoders, so that a test's code
// reads as instructions rather than as hexadecimal.
#pragma once

#include <cstdint>

namespace mipsword {

// The values are the hardware register numbers, which the encoders shift straight into their 5-bit
// fields.
enum Reg : std::uint32_t {
  zero = 0, v0 = 2, v1 = 3, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t2 = 10, t3 = 11, s0 = 16, t9 = 25, sp = 29, ra = 31
};

// The mask keeps a negative immediate from overwriting the register fields: -4 becomes 0xFFFC.
// Sw(t1, 0x100, t0) gives 0xAC000000 | 8 << 21 | 9 << 16 | 0x100 = 0xAD090100.
constexpr std::uint32_t Imm(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}
constexpr std::uint32_t Lui(Reg rt, std::uint32_t imm) { return Imm(0x0F, 0, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t Addiu(Reg rt, Reg rs, std::int32_t imm) { return Imm(0x09, rs, rt, imm); }
// The CPU sign-extends the immediate, so this reaches -32768 to 32767; larger constants need Lui
// first.
constexpr std::uint32_t Li(Reg rt, std::int32_t imm) { return Addiu(rt, zero, imm); }
constexpr std::uint32_t Lw(Reg rt, std::int32_t off, Reg base) { return Imm(0x23, base, rt, off); }
constexpr std::uint32_t Lhu(Reg rt, std::int32_t off, Reg base) { return Imm(0x25, base, rt, off); }
constexpr std::uint32_t Lbu(Reg rt, std::int32_t off, Reg base) { return Imm(0x24, base, rt, off); }
constexpr std::uint32_t Sw(Reg rt, std::int32_t off, Reg base) { return Imm(0x2B, base, rt, off); }
constexpr std::uint32_t Sh(Reg rt, std::int32_t off, Reg base) { return Imm(0x29, base, rt, off); }
constexpr std::uint32_t Sb(Reg rt, std::int32_t off, Reg base) { return Imm(0x28, base, rt, off); }
// Register forms have opcode 0 and are told apart by the low six bits, here 0x21.
constexpr std::uint32_t Addu(Reg rd, Reg rs, Reg rt) { return rs << 21 | rt << 16 | rd << 11 | 0x21; }
constexpr std::uint32_t Move(Reg rd, Reg rs) { return Addu(rd, rs, zero); }
// A shift of 32 or more would spill into the rd field.
constexpr std::uint32_t Sll(Reg rd, Reg rt, std::uint32_t sa) { return rt << 16 | rd << 11 | sa << 6; }
constexpr std::uint32_t Andi(Reg rt, Reg rs, std::uint32_t imm) { return Imm(0x0C, rs, rt, static_cast<std::int32_t>(imm)); }
// Branches count their offset in words from the word after them.
constexpr std::uint32_t Beq(Reg rs, Reg rt, std::int32_t words) { return Imm(0x04, rs, rt, words); }
// An offset of -2 therefore reaches the instruction just before the branch.
constexpr std::uint32_t Bne(Reg rs, Reg rt, std::int32_t words) { return Imm(0x05, rs, rt, words); }
constexpr std::uint32_t Subu(Reg rd, Reg rs, Reg rt) { return rs << 21 | rt << 16 | rd << 11 | 0x23; }
constexpr std::uint32_t Sltu(Reg rd, Reg rs, Reg rt) { return rs << 21 | rt << 16 | rd << 11 | 0x2B; }
constexpr std::uint32_t Jalr(Reg rs) { return rs << 21 | 31u << 11 | 0x09; }
// Register 9 of coprocessor 0 is already in the constant; v0 gives 0x40024800.
constexpr std::uint32_t Mfc0Count(Reg rt) { return 0x40004800 | rt << 16; }
// The word after this one is its delay slot and runs before the return takes effect.
constexpr std::uint32_t kJrRa = 0x03E00008;
constexpr std::uint32_t kNop = 0;

}  // namespace mipsword

// A MIPS32 release 2 instruction decoder: one word at an address becomes a small record (what
// kind of instruction it is, its fields, the registers it uses, its branch or jump target, its
// memory access) and disassembly text in objdump's spelling, with ", " between operands:
//   "lui a0, 0x9d00", "lw ra, 20(sp)", "beqz v0, 0x9d000010", "mfc0 v0, $12, 1".
// It covers the integer ISA with SPECIAL2, SPECIAL3, REGIMM, branch-likely, traps and COP0;
// COP1 (floating point), COP1X and COP2 words are recognised by kind so a caller can say "this chip
// has no FPU". A word no MIPS32r2 CPU accepts is Kind::Reserved.
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mips {

enum class Kind : std::uint8_t {
  Reserved,             // raises a reserved-instruction exception
  Alu,                  // computes into a GPR or HI/LO (arithmetic, logic, shifts, moves, mul/div)
  Load,                 // GPR load: lb lbu lh lhu lw lwl lwr ll
  Store,                // GPR store: sb sh sw swl swr sc
  Branch,               // PC-relative conditional branch (also b, bal, the likely forms)
  Jump,                 // j: absolute within the 256 MB region
  JumpAndLink,          // jal: absolute within the 256 MB region, link in $ra
  JumpRegister,         // jr, jr.hb
  JumpAndLinkRegister,  // jalr, jalr.hb
  Trap,                 // teq tge tgeu tlt tltu tne and their immediate forms
  Syscall,              // syscall
  Break,                // break, sdbbp
  System,               // sync, pref, synci: memory ordering and cache hints, no result
  Coprocessor0,         // mfc0 mtc0 di ei eret deret wait tlb* rdpgpr wrpgpr cache
  Coprocessor1,         // floating point: COP1, COP1X, lwc1 ldc1 swc1 sdc1, movf/movt
  Coprocessor2,         // COP2, lwc2 ldc2 swc2 sdc2
};

// How the operands are written; Disassemble renders by this.
enum class Operands : std::uint8_t {
  None, RdRsRt, RdRs, RdRtRs, RdRtSa, RdRt, Rd, Rs, RsRt, ZeroRsRt, RsRtCode, RtRsSigned, RtRsHex,
  RtSigned, RtHex, RsSigned, RtMemory, HintMemory, Memory, RsRtBranch, RsBranch, Branch, Jump,
  Code20, BreakCode, SyncType, Extract, Insert, RtHardware, RtCop0, RtOptional, WaitCode, RdRsCc,
  RtFs, RtFcr, CcBranch, FdFsFt, FdFs, FdFsCc, FdFsRt, CcFsFt, FtMemory, CopRtMemory, FdIndexBase,
  FsIndexBase, HintIndexBase, FdFrFsFt, RtCop2, CopCode,
};

inline constexpr std::uint8_t kNoRegister = 0xFF;

// A load or store: base register, signed offset and the number of bytes moved.
struct MemoryAccess {
  std::uint8_t base = 0;
  std::int32_t offset = 0;
  std::uint8_t size = 0;
};

struct Instruction {
  std::uint32_t address = 0;
  std::uint32_t word = 0;
  Kind kind = Kind::Reserved;
  Operands operands = Operands::None;
  std::string_view mnemonic;  // objdump's name (aliases included: nop, move, li, b, beqz, bal...)
  std::uint8_t rs = 0, rt = 0, rd = 0, sa = 0;  // raw fields of the word
  std::uint16_t immediate = 0;                  // raw low 16 bits
  std::int32_t signedImmediate = 0;             // the low 16 bits, sign-extended
  std::uint8_t writes = kNoRegister;            // the GPR it writes (1..31), if any
  std::optional<std::uint32_t> target;          // branch or jump target (not for jr/jalr)
  std::optional<MemoryAccess> memory;           // loads, stores, cache, pref, coprocessor loads
  bool links = false;                           // writes the return address (jal, jalr, bal...)
  bool likely = false;                          // branch-likely: the delay slot runs only if taken
  bool unconditional = false;                   // always taken: b, bal, j, jal, jalx, jr, jalr
};

// The word at `address`, decoded.
Instruction Decode(std::uint32_t word, std::uint32_t address);

// What a plain word is: a computation, load or store (Kind::Alu, Load or Store) and the GPR it
// writes, as Decode gives them. For any other word kind is Kind::Reserved, and only Decode
// tells what it is. It is for callers that look at most words no further than that.
struct PlainWord {
  Kind kind = Kind::Reserved;
  std::uint8_t writes = kNoRegister;
  std::uint8_t size = 0;  // the bytes a load or store moves
};

namespace detail {
// By opcode, and by 64 + function field for SPECIAL: the plain kind (Reserved for the rest),
// the written field's lowest bit (0: none) and the bits a valid word has clear.
struct PlainRow {
  Kind kind = Kind::Reserved;
  std::uint8_t destShift = 0;
  std::uint8_t size = 0;
  std::uint32_t zeroBits = 0;
};
extern const std::array<PlainRow, 128> kPlainRows;
}  // namespace detail

// Inline: callers ask this of every word.
inline PlainWord DecodePlain(std::uint32_t word) {
  const unsigned opcode = word >> 26;
  const detail::PlainRow& row = detail::kPlainRows[opcode == 0 ? 64 + (word & 0x3F) : opcode];
  if (row.kind == Kind::Reserved || (word & row.zeroBits) != 0) return {};
  const unsigned writes = row.destShift == 0 ? 0 : word >> row.destShift & 31;
  return {row.kind, static_cast<std::uint8_t>(writes == 0 ? kNoRegister : writes), row.size};
}

// Reads the little-endian word at `bytes[offset]`; the caller makes sure four bytes are there.
inline std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);  // one load, where bytes[] would be four
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// objdump's register names: zero at v0 v1 a0..a3 t0..t7 s0..s7 t8 t9 k0 k1 gp sp s8 ra.
std::string_view RegisterName(unsigned number);

// "mnemonic operands"; a reserved word renders as ".word 0x...".
std::string Disassemble(const Instruction& instruction);

}  // namespace mips

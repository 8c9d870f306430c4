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

// What a branch or a jal is (Kind::Branch or Kind::JumpAndLink, as Decode gives them): where it
// goes, whether it links (writing $ra) and whether it is always taken. For any other word kind is
// Kind::Reserved. It is for callers that look at every branch and call of a text.
struct TransferWord {
  Kind kind = Kind::Reserved;
  std::uint32_t target = 0;
  bool links = false;
  bool unconditional = false;
};
TransferWord DecodeTransfer(std::uint32_t word, std::uint32_t address);

// Reads the little-endian word at `bytes[offset]`; the caller makes sure four bytes are there.
inline std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);  // one load, where bytes[] would be four
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// Opcode predicates: what a raw word is, without Decode, for callers that ask it of many
// words. Each answers exactly as Decode's kind and fields do (the tests hold them to it).
namespace field {
constexpr unsigned Opcode(std::uint32_t w) { return w >> 26; }
constexpr unsigned Rs(std::uint32_t w) { return w >> 21 & 31; }
constexpr unsigned Rt(std::uint32_t w) { return w >> 16 & 31; }
constexpr unsigned Function(std::uint32_t w) { return w & 0x3F; }
constexpr unsigned Shift(std::uint32_t w) { return w >> 6 & 31; }
constexpr bool IsSpecial(std::uint32_t w, unsigned function) { return Opcode(w) == 0 && Function(w) == function; }
}  // namespace field

// lui rt, imm
constexpr bool IsLui(std::uint32_t w) { return field::Opcode(w) == 15 && field::Rs(w) == 0; }
// addiu rt, rs, imm
constexpr bool IsAddiu(std::uint32_t w) { return field::Opcode(w) == 9; }
// ori rt, rs, imm
constexpr bool IsOri(std::uint32_t w) { return field::Opcode(w) == 13; }
// addu rd, rs, rt (and move)
constexpr bool IsAddu(std::uint32_t w) { return field::IsSpecial(w, 33) && field::Shift(w) == 0; }
// or rd, rs, rt (and move)
constexpr bool IsOr(std::uint32_t w) { return field::IsSpecial(w, 37) && field::Shift(w) == 0; }
// j target
constexpr bool IsJ(std::uint32_t w) { return field::Opcode(w) == 2; }
// jal target
constexpr bool IsJal(std::uint32_t w) { return field::Opcode(w) == 3; }
// jr rs and jr.hb rs
constexpr bool IsJr(std::uint32_t w) {
  return field::IsSpecial(w, 8) && (w & 0x001FF800u) == 0 && (field::Shift(w) == 0 || field::Shift(w) == 16);
}
// jr ra, the return
constexpr bool IsReturn(std::uint32_t w) { return w == 0x03E00008u; }
// jalr rd, rs and jalr.hb
constexpr bool IsJalr(std::uint32_t w) {
  return field::IsSpecial(w, 9) && field::Rt(w) == 0 && (field::Shift(w) == 0 || field::Shift(w) == 16);
}
// syscall
constexpr bool IsSyscall(std::uint32_t w) { return field::IsSpecial(w, 12); }
// break and sdbbp
constexpr bool IsBreak(std::uint32_t w) {
  return field::IsSpecial(w, 13) || (field::Opcode(w) == 28 && field::Function(w) == 63);
}
// teq tge tgeu tlt tltu tne, and their immediate forms
constexpr bool IsTrap(std::uint32_t w) {
  if (field::Opcode(w) == 0) return field::Function(w) >= 48 && field::Function(w) <= 54 && field::Function(w) != 53;
  return field::Opcode(w) == 1 && field::Rt(w) >= 8 && field::Rt(w) <= 14 && field::Rt(w) != 13;
}
// Any floating-point word: COP1, COP1X, lwc1 ldc1 swc1 sdc1, movf and movt.
constexpr bool IsCop1(std::uint32_t w) {
  switch (field::Opcode(w)) {
    case 17: case 19: case 49: case 53: case 57: case 61: return true;
    case 0: return field::Function(w) == 1 && (w & 0x000207C0u) == 0;
    default: return false;
  }
}
// Any coprocessor 2 word: COP2, lwc2 ldc2 swc2 sdc2.
constexpr bool IsCop2(std::uint32_t w) {
  switch (field::Opcode(w)) {
    case 18: case 50: case 54: case 58: case 62: return true;
    default: return false;
  }
}
// A branch or jump of any kind (the coprocessor branches too): the next word is its delay slot.
// Decode's answer, for callers that ask it of a few words.
bool HasDelaySlot(std::uint32_t w);

// A word that an emulator reading only its opcode and function fields runs as a branch or a jump,
// whatever its must-be-zero fields hold (a jalr with rt set, a blez with rt set): every word
// HasDelaySlot names, and more. For a simulation that must not take the next word for anything
// but a possible delay slot.
constexpr bool MayHaveDelaySlot(std::uint32_t w) {
  switch (field::Opcode(w)) {
    case 0: return field::Function(w) == 8 || field::Function(w) == 9;  // jr, jalr
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:             // regimm, j, jal, beq ... bgtz
    case 20: case 21: case 22: case 23: case 29:                         // the likely branches, jalx
      return true;
    case 17: case 18: return field::Rs(w) == 8;                          // bc1, bc2
    default: return false;
  }
}

// objdump's register names: zero at v0 v1 a0..a3 t0..t7 s0..s7 t8 t9 k0 k1 gp sp s8 ra.
std::string_view RegisterName(unsigned number);

// "mnemonic operands"; a reserved word renders as ".word 0x...".
std::string Disassemble(const Instruction& instruction);

}  // namespace mips

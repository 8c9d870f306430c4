// Hand-made texts for the CFunction check: encodings of the MIPS32 words the cases use, and a
// CheckInput made of a few words with the sections and symbols around them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cfunction_check.h"
#include "types.h"

namespace cfconv::check_words {

enum Reg : std::uint32_t { zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, s0 = 16,
                           t9 = 25, gp = 28, sp = 29, ra = 31 };

constexpr std::uint32_t I(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}
constexpr std::uint32_t R(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t sa,
                          std::uint32_t function) {
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | function;
}
constexpr std::uint32_t Lui(Reg rt, std::uint32_t imm) { return I(15, 0, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t Addiu(Reg rt, Reg rs, std::int32_t imm) { return I(9, rs, rt, imm); }
constexpr std::uint32_t Ori(Reg rt, Reg rs, std::uint32_t imm) { return I(13, rs, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t Andi(Reg rt, Reg rs, std::uint32_t imm) {
  return I(12, rs, rt, static_cast<std::int32_t>(imm));
}
constexpr std::uint32_t Lw(Reg rt, std::int32_t offset, Reg base) { return I(35, base, rt, offset); }
constexpr std::uint32_t Lb(Reg rt, std::int32_t offset, Reg base) { return I(32, base, rt, offset); }
constexpr std::uint32_t Sw(Reg rt, std::int32_t offset, Reg base) { return I(43, base, rt, offset); }
constexpr std::uint32_t Sb(Reg rt, std::int32_t offset, Reg base) { return I(40, base, rt, offset); }
constexpr std::uint32_t Addu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 33); }
constexpr std::uint32_t Or(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 37); }
constexpr std::uint32_t Sll(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0); }
constexpr std::uint32_t Jr(Reg rs) { return rs << 21 | 8; }
constexpr std::uint32_t Jalr(Reg rs) { return rs << 21 | 31u << 11 | 9; }
constexpr std::uint32_t Jal(std::uint32_t target) { return 3u << 26 | (target >> 2 & 0x03FFFFFF); }
constexpr std::uint32_t J(std::uint32_t target) { return 2u << 26 | (target >> 2 & 0x03FFFFFF); }
constexpr std::uint32_t Teq(Reg rs, Reg rt) { return R(rs, rt, 0, 7, 52); }
// A branch at word index `from` to word index `to`.
constexpr std::uint32_t B(int from, int to) { return I(4, 0, 0, to - from - 1); }
// Branches `words` words past their delay slot.
constexpr std::uint32_t Beq(Reg rs, Reg rt, std::int32_t words) { return I(4, rs, rt, words); }
constexpr std::uint32_t Bal(std::int32_t words) { return I(1, 0, 17, words); }
constexpr std::uint32_t kNop = 0, kBreak = 0x0000000D, kReserved = 0xFC000000, kMtc1 = 0x44841000;
constexpr std::uint32_t kSyscall = 0x0000000C, kMtc2 = 0x48841000;

constexpr std::uint32_t kText = 0x9D000000;

// The words as the little-endian bytes of a text.
inline std::vector<std::uint8_t> BytesOf(std::span<const std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 * words.size());
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// The check's input for a text of `bytes` (which must outlive it) at `textAddress`: the text is
// the image's first section, the others follow; main is the function named so.
inline CheckInput InputOf(std::span<const std::uint8_t> bytes, std::uint32_t textAddress, ConversionMode mode,
                          const std::vector<CodeSymbol>& functions, const std::vector<CodeSymbol>& objects,
                          const std::vector<ImageSection>& sections) {
  CheckInput input;
  input.merge = IsMerge(mode);
  input.textAddress = textAddress;
  input.text = bytes;
  input.sections = {{".text", textAddress, static_cast<std::uint32_t>(bytes.size()), true, true}};
  input.sections.insert(input.sections.end(), sections.begin(), sections.end());
  input.functions = functions;
  input.objects = objects;
  for (const CodeSymbol& f : functions) {
    if (f.name == "main") input.mainAddress = f.address;
  }
  return input;
}

}  // namespace cfconv::check_words

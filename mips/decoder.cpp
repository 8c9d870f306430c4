/*
 * Turns a 32-bit MIPS word and its address into an Instruction, and an Instruction into
 * objdump-style text. Decode cuts the word into fields and picks a decoder by primary opcode; that
 * decoder takes a row from a compile-time table or builds one, Apply checks and copies it, and
 * alias steps then rename special cases. Decode finishes with the facts that depend on the final
 * kind and operands, such as branch targets. Disassemble prints from the operand layout chosen
 * there. DecodeTransfer and the plain rows answer narrower questions from the same tables, so a
 * table change reaches them too.
 */
#include "mips/decoder.h"

#include <array>

namespace mips {
namespace {

// Where the written GPR sits in the word.
enum class Dest : std::uint8_t { None, Rd, Rt, Ra };

// One row of an opcode table. An empty mnemonic marks a reserved encoding.
struct Form {
  std::string_view mnemonic;
  Operands operands = Operands::None;
  Kind kind = Kind::Reserved;
  Dest dest = Dest::None;
  std::uint32_t zeroBits = 0;  // bits that must be zero in a valid word
};

// Masks of the four 5-bit register and shift fields, in place in the word. Rows combine them into
// zeroBits: kRd | kSa, for example, demands that bits 6 to 15 are clear.
constexpr std::uint32_t kRs = 0x1Fu << 21, kRt = 0x1Fu << 16, kRd = 0x1Fu << 11, kSa = 0x1Fu << 6;

constexpr Form Row(std::string_view m, Operands o, Kind k, Dest d = Dest::None, std::uint32_t z = 0) {
  return Form{m, o, k, d, z};
}

// SPECIAL (opcode 0), by function field. sll, srl, jr, jalr, sync, movci and the aliases are
// refined by DecodeSpecial.
constexpr std::array<Form, 64> kSpecial = [] {
  // Value-initialised rows have an empty mnemonic, so a function that gets no row below, such as 5
  // or 14, decodes as reserved without further code.
  std::array<Form, 64> t{};
  using O = Operands;
  using K = Kind;
  t[0] = Row("sll", O::RdRtSa, K::Alu, Dest::Rd, kRs);
  // Bit 16 tells movf from movt and bits 18 to 20 select the condition flag, so of the rt field
  // only bit 17 has to be zero.
  t[1] = Row("movf", O::RdRsCc, K::Coprocessor1, Dest::Rd, kSa | (1u << 17));
  // The mask 0x1E leaves the lowest rs bit free, because that bit turns srl into ror. With the
  // full kRs mask every ror would be rejected before DecodeSpecial could rename it. srlv below
  // leaves the lowest sa bit free for rorv in the same way.
  t[2] = Row("srl", O::RdRtSa, K::Alu, Dest::Rd, 0x1Eu << 21);
  t[3] = Row("sra", O::RdRtSa, K::Alu, Dest::Rd, kRs);
  t[4] = Row("sllv", O::RdRtRs, K::Alu, Dest::Rd, kSa);
  t[6] = Row("srlv", O::RdRtRs, K::Alu, Dest::Rd, 0x1Eu << 6);
  t[7] = Row("srav", O::RdRtRs, K::Alu, Dest::Rd, kSa);
  // Only the low four sa bits must be zero. The top one, sa == 16, marks the hazard-barrier form
  // that DecodeSpecial names jr.hb, or jalr.hb for the next row.
  t[8] = Row("jr", O::Rs, K::JumpRegister, Dest::None, kRt | kRd | (0xFu << 6));
  t[9] = Row("jalr", O::RdRs, K::JumpAndLinkRegister, Dest::Rd, kRt | (0xFu << 6));
  t[10] = Row("movz", O::RdRsRt, K::Alu, Dest::Rd, kSa);
  t[11] = Row("movn", O::RdRsRt, K::Alu, Dest::Rd, kSa);
  t[12] = Row("syscall", O::Code20, K::Syscall);
  t[13] = Row("break", O::BreakCode, K::Break);
  t[15] = Row("sync", O::SyncType, K::System, Dest::None, kRs | kRt | kRd);
  t[16] = Row("mfhi", O::Rd, K::Alu, Dest::Rd, kRs | kRt | kSa);
  t[17] = Row("mthi", O::Rs, K::Alu, Dest::None, kRt | kRd | kSa);
  t[18] = Row("mflo", O::Rd, K::Alu, Dest::Rd, kRs | kRt | kSa);
  t[19] = Row("mtlo", O::Rs, K::Alu, Dest::None, kRt | kRd | kSa);
  // The result goes to HI and LO, which are not general registers, so the row has no destination
  // and Decode reports no written GPR.
  t[24] = Row("mult", O::RsRt, K::Alu, Dest::None, kRd | kSa);
  t[25] = Row("multu", O::RsRt, K::Alu, Dest::None, kRd | kSa);
  t[26] = Row("div", O::ZeroRsRt, K::Alu, Dest::None, kRd | kSa);
  t[27] = Row("divu", O::ZeroRsRt, K::Alu, Dest::None, kRd | kSa);
  constexpr std::string_view kAlu[] = {"add", "addu", "sub", "subu", "and", "or", "xor", "nor"};
  for (int i = 0; i < 8; ++i) t[32 + i] = Row(kAlu[i], O::RdRsRt, K::Alu, Dest::Rd, kSa);
  t[42] = Row("slt", O::RdRsRt, K::Alu, Dest::Rd, kSa);
  t[43] = Row("sltu", O::RdRsRt, K::Alu, Dest::Rd, kSa);
  // The position in this list is the function field minus 48. The empty names keep functions 53
  // and 55 reserved and must stay, or tne would move from 54 to 53.
  constexpr std::string_view kTraps[] = {"tge", "tgeu", "tlt", "tltu", "teq", "", "tne", ""};
  for (int i = 0; i < 8; ++i) {
    if (!kTraps[i].empty()) t[48 + i] = Row(kTraps[i], O::RsRtCode, K::Trap);
  }
  return t;
}();

// REGIMM (opcode 1), by rt field.
constexpr std::array<Form, 32> kRegimm = [] {
  std::array<Form, 32> t{};
  using O = Operands;
  using K = Kind;
  t[0] = Row("bltz", O::RsBranch, K::Branch);
  t[1] = Row("bgez", O::RsBranch, K::Branch);
  t[2] = Row("bltzl", O::RsBranch, K::Branch);
  t[3] = Row("bgezl", O::RsBranch, K::Branch);
  t[8] = Row("tgei", O::RsSigned, K::Trap);
  t[9] = Row("tgeiu", O::RsSigned, K::Trap);
  t[10] = Row("tlti", O::RsSigned, K::Trap);
  t[11] = Row("tltiu", O::RsSigned, K::Trap);
  t[12] = Row("teqi", O::RsSigned, K::Trap);
  t[14] = Row("tnei", O::RsSigned, K::Trap);
  // In REGIMM the rt field selects the operation, so the link register cannot come from the word:
  // it is fixed as $ra. The link is written whether or not the branch is taken.
  t[16] = Row("bltzal", O::RsBranch, K::Branch, Dest::Ra);
  t[17] = Row("bgezal", O::RsBranch, K::Branch, Dest::Ra);
  t[18] = Row("bltzall", O::RsBranch, K::Branch, Dest::Ra);
  t[19] = Row("bgezall", O::RsBranch, K::Branch, Dest::Ra);
  t[31] = Row("synci", O::Memory, K::System);
  return t;
}();

// The primary opcodes other than SPECIAL, REGIMM, SPECIAL2, SPECIAL3 and the coprocessors.
constexpr std::array<Form, 64> kPrimary = [] {
  std::array<Form, 64> t{};
  using O = Operands;
  using K = Kind;
  t[2] = Row("j", O::Jump, K::Jump);
  t[3] = Row("jal", O::Jump, K::JumpAndLink, Dest::Ra);
  t[29] = Row("jalx", O::Jump, K::JumpAndLink, Dest::Ra);  // MIPS16e: the M4K core has it
  t[4] = Row("beq", O::RsRtBranch, K::Branch);
  t[5] = Row("bne", O::RsRtBranch, K::Branch);
  // A compare with zero has no second register, so a nonzero rt makes the word reserved.
  t[6] = Row("blez", O::RsBranch, K::Branch, Dest::None, kRt);
  t[7] = Row("bgtz", O::RsBranch, K::Branch, Dest::None, kRt);
  t[8] = Row("addi", O::RtRsSigned, K::Alu, Dest::Rt);
  t[9] = Row("addiu", O::RtRsSigned, K::Alu, Dest::Rt);
  t[10] = Row("slti", O::RtRsSigned, K::Alu, Dest::Rt);
  t[11] = Row("sltiu", O::RtRsSigned, K::Alu, Dest::Rt);
  t[12] = Row("andi", O::RtRsHex, K::Alu, Dest::Rt);
  t[13] = Row("ori", O::RtRsHex, K::Alu, Dest::Rt);
  t[14] = Row("xori", O::RtRsHex, K::Alu, Dest::Rt);
  t[15] = Row("lui", O::RtHex, K::Alu, Dest::Rt, kRs);
  t[20] = Row("beql", O::RsRtBranch, K::Branch);
  t[21] = Row("bnel", O::RsRtBranch, K::Branch);
  t[22] = Row("blezl", O::RsBranch, K::Branch, Dest::None, kRt);
  t[23] = Row("bgtzl", O::RsBranch, K::Branch, Dest::None, kRt);
  // Both lists are indexed by the low three opcode bits, loads from 32 and stores from 40. An
  // empty name leaves its row alone: 39, 44 and 45 stay reserved, and 47 gets the cache row after
  // the loop.
  constexpr std::string_view kLoads[] = {"lb", "lh", "lwl", "lw", "lbu", "lhu", "lwr", ""};
  constexpr std::string_view kStores[] = {"sb", "sh", "swl", "sw", "", "", "swr", ""};
  for (int i = 0; i < 8; ++i) {
    if (!kLoads[i].empty()) t[32 + i] = Row(kLoads[i], O::RtMemory, K::Load, Dest::Rt);
    if (!kStores[i].empty()) t[40 + i] = Row(kStores[i], O::RtMemory, K::Store);
  }
  t[47] = Row("cache", O::HintMemory, K::Coprocessor0);
  t[48] = Row("ll", O::RtMemory, K::Load, Dest::Rt);
  t[49] = Row("lwc1", O::FtMemory, K::Coprocessor1);
  t[50] = Row("lwc2", O::CopRtMemory, K::Coprocessor2);
  t[51] = Row("pref", O::HintMemory, K::System);
  t[53] = Row("ldc1", O::FtMemory, K::Coprocessor1);
  t[54] = Row("ldc2", O::CopRtMemory, K::Coprocessor2);
  // A conditional store also writes rt, with its success flag. Without Dest::Rt, code that follows
  // register values would believe rt still holds the stored word.
  t[56] = Row("sc", O::RtMemory, K::Store, Dest::Rt);
  t[57] = Row("swc1", O::FtMemory, K::Coprocessor1);
  t[58] = Row("swc2", O::CopRtMemory, K::Coprocessor2);
  t[61] = Row("sdc1", O::FtMemory, K::Coprocessor1);
  t[62] = Row("sdc2", O::CopRtMemory, K::Coprocessor2);
  return t;
}();

// Bytes moved by each load/store opcode (0 where none).
constexpr std::uint8_t AccessSize(unsigned opcode) {
  // The default of 4 covers the word accesses, including the unaligned halves lwl, lwr, swl and
  // swr. It also answers 4 for opcodes that touch no memory, so callers ask only for load and
  // store opcodes or test the kind first.
  switch (opcode) {
    case 32: case 36: case 40: return 1;            // lb lbu sb
    case 33: case 37: case 41: return 2;            // lh lhu sh
    case 53: case 54: case 61: case 62: return 8;   // ldc1 ldc2 sdc1 sdc2
    case 47: case 51: return 0;                     // cache pref
    default: return 4;
  }
}

// COP1 arithmetic by function field, for fmt S and D.
struct FpuRow {
  std::string_view name;  // without the ".fmt" suffix
  Operands operands;
  // Both formats are valid unless a row says otherwise. Only the conversions do: cvt.s has no
  // single-precision source and cvt.d no double-precision one.
  bool single = true, dbl = true;  // valid for .s / .d
};

constexpr std::array<FpuRow, 64> kFpu = [] {
  std::array<FpuRow, 64> t{};
  using O = Operands;
  t[0] = {"add", O::FdFsFt};
  t[1] = {"sub", O::FdFsFt};
  t[2] = {"mul", O::FdFsFt};
  t[3] = {"div", O::FdFsFt};
  constexpr std::string_view kUnary[] = {"sqrt", "abs", "mov", "neg", "round.l", "trunc.l",
                                         "ceil.l", "floor.l", "round.w", "trunc.w", "ceil.w",
                                         "floor.w"};
  // Twelve consecutive functions, 4 to 15, so the order of the names is the encoding: round.l, at
  // index 4, is function 8.
  for (int i = 0; i < 12; ++i) t[4 + i] = {kUnary[i], O::FdFs};
  t[17] = {"movf", O::FdFsCc};
  t[18] = {"movz", O::FdFsRt};
  t[19] = {"movn", O::FdFsRt};
  t[21] = {"recip", O::FdFs};
  t[22] = {"rsqrt", O::FdFs};
  t[32] = {"cvt.s", O::FdFs, false, true};
  t[33] = {"cvt.d", O::FdFs, true, false};
  t[36] = {"cvt.w", O::FdFs};
  t[37] = {"cvt.l", O::FdFs};
  constexpr std::string_view kCond[] = {"c.f", "c.un", "c.eq", "c.ueq", "c.olt", "c.ult",
                                        "c.ole", "c.ule", "c.sf", "c.ngle", "c.seq", "c.ngl",
                                        "c.lt", "c.nge", "c.le", "c.ngt"};
  // The low four function bits are the compare condition, so c.eq at index 2 is function 50.
  // Reordering the list would rename the compares.
  for (int i = 0; i < 16; ++i) t[48 + i] = {kCond[i], O::CcFsFt};
  return t;
}();

// "name.s" and "name.d" for every row of kFpu, built once so Instruction can hold a view.
struct FpuNames {
  std::string names[64][2];
  FpuNames() {
    for (std::size_t f = 0; f < kFpu.size(); ++f) {
      if (kFpu[f].name.empty()) continue;
      names[f][0] = std::string(kFpu[f].name) + ".s";
      names[f][1] = std::string(kFpu[f].name) + ".d";
    }
  }
};

// The table is a function-local static, built on the first call and not changed after it. The
// returned view points into its strings, so an Instruction can keep it without owning any text.
// Rows without a name give an empty view, which DecodeCop1 avoids by testing the row first.
std::string_view FpuMnemonic(unsigned funct, bool single) {
  static const FpuNames table;
  return table.names[funct][single ? 0 : 1];
}

// Takes count bits starting at bit low. The count must stay below 32, as a shift by the full width
// is undefined. For 0x8FBF0010, Bits(word, 26, 6) is 35, the opcode of lw, and Bits(word, 21, 5)
// is 29, the register sp.
constexpr std::uint32_t Bits(std::uint32_t word, unsigned low, unsigned count) {
  return (word >> low) & ((1u << count) - 1);
}

// Copies a table row into the instruction, or marks the word reserved when the row is empty or a
// must-be-zero bit is set. On a reserved word it changes nothing but the kind; Decode clears the
// rest at the end. The register fields must already be filled, because writes is taken from rd or
// rt.
void Apply(Instruction& in, const Form& form) {
  if (form.mnemonic.empty() || (in.word & form.zeroBits) != 0) {
    in.kind = Kind::Reserved;
    return;
  }
  in.mnemonic = form.mnemonic;
  in.operands = form.operands;
  in.kind = form.kind;
  switch (form.dest) {
    case Dest::Rd: in.writes = in.rd; break;
    case Dest::Rt: in.writes = in.rt; break;
    case Dest::Ra: in.writes = 31; break;
    case Dest::None: break;
  }
}

// Changes only how the instruction prints. Kind and written register stay as the row gave them, so
// an alias such as move is still an Alu instruction that writes rd. The operand layout does matter
// later: Decode reads Operands::Branch as a branch that is always taken.
void Set(Instruction& in, std::string_view mnemonic, Operands operands) {
  in.mnemonic = mnemonic;
  in.operands = operands;
}

// Applies the function's row first, then looks at fields the row left free to choose a more exact
// name. The early return keeps a rejected word from being given an alias.
void DecodeSpecial(Instruction& in) {
  const unsigned funct = Bits(in.word, 0, 6);
  Apply(in, kSpecial[funct]);
  if (in.kind == Kind::Reserved) return;
  switch (funct) {
    case 0:
      // All three are sll with both registers $zero and differ only in the shift amount: 0 is nop,
      // 1 (word 0x40) is ssnop and 3 (word 0xC0) is ehb. Comparing the whole word makes sure that
      // the registers are zero too.
      if (in.word == 0) Set(in, "nop", Operands::None);
      else if (in.word == 0x40) Set(in, "ssnop", Operands::None);
      else if (in.word == 0xC0) Set(in, "ehb", Operands::None);
      break;
    case 1:
      if (Bits(in.word, 16, 1)) in.mnemonic = "movt";
      break;
    case 2:
      if (in.rs == 1) in.mnemonic = "ror";
      break;
    case 6:
      if (in.sa == 1) in.mnemonic = "rorv";
      break;
    case 8:
    case 9:
      if (in.sa == 16) in.mnemonic = funct == 8 ? "jr.hb" : "jalr.hb";
      else if (in.sa != 0) in.kind = Kind::Reserved;
      break;
    case 15: {
      const unsigned stype = in.sa;
      // Named barrier types take their meaning from the name and print no operand. Any other type
      // keeps the plain sync, whose operand text shows a nonzero type as a number.
      if (stype == 4) Set(in, "sync_wmb", Operands::None);
      else if (stype == 16) Set(in, "sync_mb", Operands::None);
      else if (stype == 17) Set(in, "sync_acquire", Operands::None);
      else if (stype == 18) Set(in, "sync_release", Operands::None);
      else if (stype == 19) Set(in, "sync_rmb", Operands::None);
      break;
    }
    case 33:  // addu
    case 37:  // or
      // Adding or or-ing $zero copies rs. Only rt is tested, so a word with $zero in rs and
      // another register in rt keeps its addu or or name.
      if (in.rt == 0) Set(in, "move", Operands::RdRs);
      break;
    case 34:  // sub
      // Subtracting from $zero negates rt, so the alias prints rd and rt and drops rs.
      if (in.rs == 0) Set(in, "neg", Operands::RdRt);
      break;
    case 35:  // subu
      if (in.rs == 0) Set(in, "negu", Operands::RdRt);
      break;
    default:
      break;
  }
  if (in.kind == Kind::JumpAndLinkRegister) in.links = true;
  if (in.kind == Kind::Reserved) in.mnemonic = {};
}

// Too few functions are assigned here to need a table, so each case builds its own row. They still
// go through Apply, which checks their zero bits as it does for table rows.
void DecodeSpecial2(Instruction& in) {
  using O = Operands;
  switch (Bits(in.word, 0, 6)) {
    case 0: Apply(in, Row("madd", O::RsRt, Kind::Alu, Dest::None, kRd | kSa)); break;
    case 1: Apply(in, Row("maddu", O::RsRt, Kind::Alu, Dest::None, kRd | kSa)); break;
    case 2: Apply(in, Row("mul", O::RdRsRt, Kind::Alu, Dest::Rd, kSa)); break;
    case 4: Apply(in, Row("msub", O::RsRt, Kind::Alu, Dest::None, kRd | kSa)); break;
    case 5: Apply(in, Row("msubu", O::RsRt, Kind::Alu, Dest::None, kRd | kSa)); break;
    case 32: Apply(in, Row("clz", O::RdRs, Kind::Alu, Dest::Rd, kSa)); break;
    case 33: Apply(in, Row("clo", O::RdRs, Kind::Alu, Dest::Rd, kSa)); break;
    case 63: Apply(in, Row("sdbbp", O::Code20, Kind::Break)); break;
    default: in.kind = Kind::Reserved; break;
  }
}

void DecodeSpecial3(Instruction& in) {
  using O = Operands;
  switch (Bits(in.word, 0, 6)) {
    case 0: Apply(in, Row("ext", O::Extract, Kind::Alu, Dest::Rt)); break;
    case 4: Apply(in, Row("ins", O::Insert, Kind::Alu, Dest::Rt)); break;
    case 32:
      // Function 32 is shared by several byte and halfword operations, and the sa field tells them
      // apart. That is why sa is matched here and not listed among the zero bits.
      switch (in.sa) {
        case 2: Apply(in, Row("wsbh", O::RdRt, Kind::Alu, Dest::Rd, kRs)); break;
        case 16: Apply(in, Row("seb", O::RdRt, Kind::Alu, Dest::Rd, kRs)); break;
        case 24: Apply(in, Row("seh", O::RdRt, Kind::Alu, Dest::Rd, kRs)); break;
        default: in.kind = Kind::Reserved; break;
      }
      break;
    case 59: Apply(in, Row("rdhwr", O::RtHardware, Kind::Alu, Dest::Rt, kRs | kSa)); break;
    default: in.kind = Kind::Reserved; break;
  }
}

void DecodeCop0(Instruction& in) {
  using O = Operands;
  constexpr std::uint32_t kLow11 = 0x7FF;
  // An rs of 16 or more means that bit 25 is set: the word is a coprocessor operation chosen by
  // its function field, not a register move chosen by rs.
  if (in.rs >= 16) {
    constexpr std::uint32_t kCode = 0x7FFFFu << 6;
    switch (Bits(in.word, 0, 6)) {
      case 1: Apply(in, Row("tlbr", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 2: Apply(in, Row("tlbwi", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 6: Apply(in, Row("tlbwr", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 8: Apply(in, Row("tlbp", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 24: Apply(in, Row("eret", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 31: Apply(in, Row("deret", O::None, Kind::Coprocessor0, Dest::None, kCode)); break;
      case 32: Apply(in, Row("wait", O::WaitCode, Kind::Coprocessor0)); break;
      default: break;
    }
    // Catches an unlisted function as well as a listed one whose code bits are not zero, and shows
    // both as a raw c0 operation. An unlisted function leaves the kind as it came in, so this step
    // needs Decode to hand over an instruction that starts as Reserved.
    if (in.kind == Kind::Reserved) Apply(in, Row("c0", O::CopCode, Kind::Coprocessor0));
    return;
  }
  switch (in.rs) {
    // Bits 3 to 10 must be zero, while bits 0 to 2 stay free: they select one of several registers
    // under the same number and are printed when not zero.
    case 0: Apply(in, Row("mfc0", O::RtCop0, Kind::Coprocessor0, Dest::Rt, 0xFFu << 3)); break;
    case 4: Apply(in, Row("mtc0", O::RtCop0, Kind::Coprocessor0, Dest::None, 0xFFu << 3)); break;
    case 10: Apply(in, Row("rdpgpr", O::RdRt, Kind::Coprocessor0, Dest::Rd, kLow11)); break;
    // The target belongs to the previous shadow register set, not the current one, so no written
    // register is reported although the operands show rd.
    case 14: Apply(in, Row("wrpgpr", O::RdRt, Kind::Coprocessor0, Dest::None, kLow11)); break;
    case 11:
      // Of the low eleven bits only bit 5 may be set, and it chooses between ei and di. In
      // 0x41606020 rd is 12, the low bits are 0x20 and rt is 0, which prints as a bare ei.
      if (in.rd == 12 && (in.word & kLow11 & ~0x20u) == 0) {
        Apply(in, Row(Bits(in.word, 5, 1) ? "ei" : "di", O::RtOptional, Kind::Coprocessor0,
                      Dest::Rt));
      } else {
        in.kind = Kind::Reserved;
      }
      break;
    default: in.kind = Kind::Reserved; break;
  }
}

// Any COP1 word is a floating-point instruction: with no FPU it raises coprocessor-unusable
// before the CPU looks at the rest, so even an unassigned one is Kind::Coprocessor1.
void DecodeCop1(Instruction& in) {
  using O = Operands;
  in.kind = Kind::Coprocessor1;
  // The fallback for all paths below: a return without another Set leaves the word as c1 with its
  // raw code. A check that fails therefore needs no handling of its own.
  Set(in, "c1", O::CopCode);
  constexpr std::uint32_t kLow11 = 0x7FF;
  const bool lowClear = (in.word & kLow11) == 0;
  switch (in.rs) {
    case 0: if (lowClear) { Set(in, "mfc1", O::RtFs); in.writes = in.rt; } return;
    case 2: if (lowClear) { Set(in, "cfc1", O::RtFcr); in.writes = in.rt; } return;
    case 3: if (lowClear) { Set(in, "mfhc1", O::RtFs); in.writes = in.rt; } return;
    case 4: if (lowClear) Set(in, "mtc1", O::RtFs); return;
    case 6: if (lowClear) Set(in, "ctc1", O::RtFcr); return;
    case 7: if (lowClear) Set(in, "mthc1", O::RtFs); return;
    case 8: {
      constexpr std::string_view kNames[] = {"bc1f", "bc1t", "bc1fl", "bc1tl"};
      // The low two rt bits choose the name: bit 0 is the flag value that takes the branch and bit
      // 1 marks the likely form. The upper three bits are the condition flag number, printed when
      // not zero.
      Set(in, kNames[in.rt & 3], O::CcBranch);
      in.likely = (in.rt & 2) != 0;
      // The target has to be set here because the kind stays Coprocessor1, and Decode computes
      // targets only for Kind::Branch. At address 0x1000 an immediate of 0xFFFF is -1, which gives
      // 0x1000 + 4 - 4, a branch to itself.
      in.target = in.address + 4 + static_cast<std::uint32_t>(in.signedImmediate * 4);
      return;
    }
    default: break;
  }
  const unsigned funct = Bits(in.word, 0, 6);
  if (in.rs == 20 || in.rs == 21) {  // fmt W and L: conversions only
    if (in.rt == 0 && (funct == 32 || funct == 33)) {
      static constexpr std::string_view kNames[2][2] = {{"cvt.s.w", "cvt.d.w"},
                                                        {"cvt.s.l", "cvt.d.l"}};
      // Row by source format, column by result: rs 21 with function 33 reads kNames[1][1],
      // cvt.d.l. The test above keeps both indexes within 0 and 1.
      Set(in, kNames[in.rs - 20][funct - 32], O::FdFs);
    }
    return;
  }
  if (in.rs != 16 && in.rs != 17) return;
  const FpuRow& row = kFpu[funct];
  const bool single = in.rs == 16;
  if (row.name.empty() || !(single ? row.single : row.dbl)) return;
  // The operand layout tells which bits are left over and must be zero. A word that fails keeps
  // the c1 fallback. Layouts that use every field need no check and fall to the default.
  switch (row.operands) {
    case O::FdFs:
      if (in.rt != 0) return;
      break;
    case O::FdFsCc:
      if (Bits(in.word, 17, 1)) return;
      // The table row holds only the movf name, so the movt names are given here as literals and
      // the function returns before the table name could replace them.
      if (Bits(in.word, 16, 1)) { Set(in, single ? "movt.s" : "movt.d", O::FdFsCc); return; }
      break;
    case O::CcFsFt:
      if (Bits(in.word, 6, 2)) return;
      break;
    default: break;
  }
  Set(in, FpuMnemonic(funct, single), row.operands);
}

void DecodeCop1x(Instruction& in) {
  using O = Operands;
  in.kind = Kind::Coprocessor1;
  Set(in, "c1", O::CopCode);
  const unsigned funct = Bits(in.word, 0, 6);
  switch (funct) {
    // Indexed loads put their result in fd, the sa field, and leave rd unused; the stores and
    // prefx below use rd and leave sa unused. Each case checks its unused field. No memory access
    // is recorded, since the address is the sum of two registers and not a base plus an immediate.
    case 0: if (in.rd == 0) Set(in, "lwxc1", O::FdIndexBase); return;
    case 1: if (in.rd == 0) Set(in, "ldxc1", O::FdIndexBase); return;
    case 5: if (in.rd == 0) Set(in, "luxc1", O::FdIndexBase); return;
    case 8: if (in.sa == 0) Set(in, "swxc1", O::FsIndexBase); return;
    case 9: if (in.sa == 0) Set(in, "sdxc1", O::FsIndexBase); return;
    case 13: if (in.sa == 0) Set(in, "suxc1", O::FsIndexBase); return;
    case 15: if (in.sa == 0) Set(in, "prefx", O::HintIndexBase); return;
    default: break;
  }
  static constexpr std::string_view kNames[4][2] = {
      {"madd.s", "madd.d"}, {"msub.s", "msub.d"}, {"nmadd.s", "nmadd.d"}, {"nmsub.s", "nmsub.d"}};
  // The upper three function bits choose the operation and the lower three the format. Function 49
  // gives op 6 and fmt 1, so kNames[2][1], nmadd.d. The range test must come before the lookup, as
  // op can be as low as 0 and fmt as high as 7.
  const unsigned op = funct >> 3, fmt = funct & 7;
  if (op >= 4 && op <= 7 && fmt <= 1) Set(in, kNames[op - 4][fmt], O::FdFrFsFt);
}

void DecodeCop2(Instruction& in) {
  using O = Operands;
  in.kind = Kind::Coprocessor2;
  Set(in, "c2", O::CopCode);
  if (in.rs >= 16) return;
  switch (in.rs) {
    // Bits 3 to 10 must be clear, and the low three are the register select. The control moves
    // cfc2 and ctc2 have no select, so they check all eleven low bits.
    case 0: if (Bits(in.word, 3, 8) == 0) { Set(in, "mfc2", O::RtCop2); in.writes = in.rt; } return;
    case 2: if (Bits(in.word, 0, 11) == 0) { Set(in, "cfc2", O::RtCop2); in.writes = in.rt; } return;
    case 3: if (Bits(in.word, 3, 8) == 0) { Set(in, "mfhc2", O::RtCop2); in.writes = in.rt; } return;
    case 4: if (Bits(in.word, 3, 8) == 0) Set(in, "mtc2", O::RtCop2); return;
    case 6: if (Bits(in.word, 0, 11) == 0) Set(in, "ctc2", O::RtCop2); return;
    case 7: if (Bits(in.word, 3, 8) == 0) Set(in, "mthc2", O::RtCop2); return;
    case 8: {
      constexpr std::string_view kNames[] = {"bc2f", "bc2t", "bc2fl", "bc2tl"};
      Set(in, kNames[in.rt & 3], O::CcBranch);
      in.likely = (in.rt & 2) != 0;
      in.target = in.address + 4 + static_cast<std::uint32_t>(in.signedImmediate * 4);
      return;
    }
    default: return;  // unassigned, but still coprocessor-unusable first, as for COP1
  }
}

// The objdump aliases of the primary opcodes.
void ApplyPrimaryAliases(Instruction& in, unsigned opcode) {
  switch (opcode) {
    case 4:
      // The test of both registers has to come first, because the beqz test is also true for it.
      // The Branch layout is more than a shorter text: Decode uses it to mark the instruction as
      // unconditional.
      if (in.rs == 0 && in.rt == 0) Set(in, "b", Operands::Branch);
      else if (in.rt == 0) Set(in, "beqz", Operands::RsBranch);
      break;
    case 5:
      if (in.rt == 0) Set(in, "bnez", Operands::RsBranch);
      break;
    case 20:
      if (in.rt == 0) Set(in, "beqzl", Operands::RsBranch);
      break;
    case 21:
      if (in.rt == 0) Set(in, "bnezl", Operands::RsBranch);
      break;
    case 9:
      // With $zero as the source, addiu and ori both just load a constant. They keep separate
      // layouts because addiu extends the sign and ori does not: 0x2402FFFF prints li v0, -1 and
      // 0x3402FFFF prints li v0, 0xffff.
      if (in.rs == 0) Set(in, "li", Operands::RtSigned);
      break;
    case 13:
      if (in.rs == 0) Set(in, "li", Operands::RtHex);
      break;
    default:
      break;
  }
}

void DecodePrimary(Instruction& in, unsigned opcode) {
  Apply(in, kPrimary[opcode]);
  if (in.kind == Kind::Reserved) return;
  ApplyPrimaryAliases(in, opcode);
  if (opcode >= 32) {
    in.memory = MemoryAccess{in.rs, in.signedImmediate, AccessSize(opcode)};
  }
  if (opcode >= 20 && opcode <= 23) in.likely = true;
  if (opcode == 2 || opcode == 3 || opcode == 29) {
    // A jump holds 26 bits of word address; the top four bits come from the delay slot's address,
    // not the jump's own. A jump at 0x0FFFFFFC therefore lands in the region that starts at
    // 0x10000000.
    in.target = ((in.address + 4) & 0xF0000000u) | (Bits(in.word, 0, 26) << 2);
    in.links = opcode != 2;
  }
}

void DecodeRegimm(Instruction& in) {
  Apply(in, kRegimm[in.rt]);
  if (in.kind == Kind::Reserved) return;
  // bgez on $zero always holds, and so does bgezal, so they become b and bal. Their Branch layout
  // lets Decode mark them unconditional.
  if (in.rt == 1 && in.rs == 0) Set(in, "b", Operands::Branch);
  if (in.rt == 17 && in.rs == 0) Set(in, "bal", Operands::Branch);
  if (in.rt == 31) in.memory = MemoryAccess{in.rs, in.signedImmediate, 0};
  in.links = in.rt >= 16 && in.rt <= 19;
  // Bit 1 of rt marks the likely forms 2, 3, 18 and 19, but it is also set in traps such as tlti
  // (10). The kind has to be tested as well.
  in.likely = in.kind == Kind::Branch && (in.rt & 2) != 0;
}

}  // namespace

// Fills the fields first, since every decoder reads them, then lets one decoder choose kind, name
// and operands. The steps after the switch depend on that choice and on the aliases, so they must
// stay behind it. The word is taken as a number; any byte swapping is up to the caller.
Instruction Decode(std::uint32_t word, std::uint32_t address) {
  Instruction in;
  in.address = address;
  in.word = word;
  in.rs = static_cast<std::uint8_t>(Bits(word, 21, 5));
  in.rt = static_cast<std::uint8_t>(Bits(word, 16, 5));
  in.rd = static_cast<std::uint8_t>(Bits(word, 11, 5));
  in.sa = static_cast<std::uint8_t>(Bits(word, 6, 5));
  in.immediate = static_cast<std::uint16_t>(word & 0xFFFF);
  in.signedImmediate = static_cast<std::int16_t>(in.immediate);

  const unsigned opcode = Bits(word, 26, 6);
  switch (opcode) {
    case 0: DecodeSpecial(in); break;
    case 1: DecodeRegimm(in); break;
    case 16: DecodeCop0(in); break;
    case 17: DecodeCop1(in); break;
    case 18: DecodeCop2(in); break;
    case 19: DecodeCop1x(in); break;
    case 28: DecodeSpecial2(in); break;
    case 31: DecodeSpecial3(in); break;
    default: DecodePrimary(in, opcode); break;
  }
  // A word can turn out reserved after some of its details are filled in. Clearing them here gives
  // every reserved word the same empty description and lets the decoders return early. The raw
  // fields, word and address stay, and Disassemble prints from the word.
  if (in.kind == Kind::Reserved) {
    in.mnemonic = {};
    in.operands = Operands::None;
    in.writes = kNoRegister;
    in.target.reset();
    in.memory.reset();
    in.links = in.likely = in.unconditional = false;
    return in;
  }
  if (in.kind == Kind::Branch) {
    // The offset counts words from the delay slot. The sum is unsigned so that a backward branch
    // wraps as intended: at 0x80001000, immediate 0xFFFF adds 0xFFFFFFFC to 0x80001004 and gives
    // 0x80001000.
    in.target = address + 4 + static_cast<std::uint32_t>(in.signedImmediate) * 4u;
  }
  in.unconditional = in.operands == Operands::Branch || in.kind == Kind::Jump ||
                     in.kind == Kind::JumpAndLink || in.kind == Kind::JumpRegister ||
                     in.kind == Kind::JumpAndLinkRegister;
  if ((in.kind == Kind::Coprocessor1 || in.kind == Kind::Coprocessor2) &&
      (opcode & 0x30) == 0x30) {
    in.memory = MemoryAccess{in.rs, in.signedImmediate, AccessSize(opcode)};
  }
  if (in.writes == 0) in.writes = kNoRegister;  // writes to $zero are discarded
  return in;
}

// Gives the kind, target, link flag and always-taken flag of branches, jal and jalx without
// building a whole Instruction. Other words, including j, jr, jalr and coprocessor branches, give
// an empty result. The results for the words it accepts must agree with Decode, so a change to
// targets, links or always-taken aliases belongs in both.
TransferWord DecodeTransfer(std::uint32_t word, std::uint32_t address) {
  const unsigned opcode = Bits(word, 26, 6), rs = Bits(word, 21, 5), rt = Bits(word, 16, 5);
  const bool primary = opcode == 3 || opcode == 29 || (opcode >= 4 && opcode <= 7) || (opcode >= 20 && opcode <= 23);
  if (opcode != 1 && !primary) return {};
  const Form& form = opcode == 1 ? kRegimm[rt] : kPrimary[opcode];
  // The same test as in Apply, on the same tables, so a reserved encoding such as blez with a
  // nonzero rt is refused here too.
  if (form.mnemonic.empty() || (word & form.zeroBits) != 0) return {};
  if (form.kind == Kind::JumpAndLink)
    return {form.kind, ((address + 4) & 0xF0000000u) | (Bits(word, 0, 26) << 2), true, true};
  // REGIMM also holds traps and synci; they pass the opcode filter and are dropped here by their
  // kind.
  if (form.kind != Kind::Branch) return {};
  // b and bal, the aliases of beq and bgez(al) on $zero, are the branches always taken.
  const bool always = (opcode == 4 && rs == 0 && rt == 0) || (opcode == 1 && rs == 0 && (rt == 1 || rt == 17));
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int16_t>(word & 0xFFFF));
  return {form.kind, address + 4 + offset * 4u, opcode == 1 && rt >= 16 && rt <= 19, always};
}

bool HasDelaySlot(std::uint32_t w) {
  // Address 0 is enough, because only the presence of a target counts, not its value. Direct
  // jumps, branches and coprocessor branches have one; register jumps have none and are named by
  // kind.
  const Instruction in = Decode(w, 0);
  return in.target.has_value() || in.kind == Kind::JumpRegister || in.kind == Kind::JumpAndLinkRegister;
}

// The rows of kPrimary (opcode) and kSpecial (64 + function field) that DecodePlain answers
// for: plain computations, loads and stores, whose kind and destination no alias changes.
namespace {

constexpr std::array<detail::PlainRow, 128> PlainRowsOf() {
  using detail::PlainRow;
  // Rows 0 to 63 are indexed by opcode and 64 to 127 by 64 plus the SPECIAL function. lw is row 35
  // with destination shift 16 and size 4; addu is row 97 with destination shift 11 and size 0.
  std::array<PlainRow, 128> t{};
  auto plain = [](const Form& f, std::uint8_t size) {
    // Kind alone decides what counts as plain. Jumps, branches, traps and coprocessor words get a
    // default row, just like reserved encodings.
    const bool simple = !f.mnemonic.empty() && (f.kind == Kind::Alu || f.kind == Kind::Load || f.kind == Kind::Store);
    // This is the bit position of the destination field, so a reader can shift the word by it; 0
    // means that no register is written.
    const unsigned field = f.dest == Dest::Rd ? 11 : f.dest == Dest::Rt ? 16 : 0;  // no plain row writes $ra
    return simple ? PlainRow{f.kind, static_cast<std::uint8_t>(field), size, f.zeroBits} : PlainRow{};
  };
  for (unsigned op = 2; op < 64; ++op) {
    const bool ownTable = op == 16 || op == 17 || op == 18 || op == 19 || op == 28 || op == 31;
    // Alu rows must bypass AccessSize, whose default would give addiu a size of 4.
    if (!ownTable) t[op] = plain(kPrimary[op], kPrimary[op].kind == Kind::Alu ? 0 : AccessSize(op));
  }
  for (unsigned funct = 0; funct < 64; ++funct) t[64 + funct] = plain(kSpecial[funct], 0);
  return t;
}

}  // namespace

// Computed at compile time from the decode tables rather than written out, so the two cannot drift
// apart.
constexpr std::array<detail::PlainRow, 128> detail::kPlainRows = PlainRowsOf();

std::string_view RegisterName(unsigned number) {
  static constexpr std::string_view kNames[32] = {
      "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
      "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
      "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};
  // The mask keeps the index inside the table: a number above 31 wraps, so 33 gives at.
  return kNames[number & 31];
}

namespace {

// "0x" and the value's lower-case digits, no leading zeros (printf's "0x%x", without its cost).
std::string Hex(std::uint32_t value) {
  // Filled from the end backwards. Ten characters are exactly 0x and eight digits, and no
  // terminator is needed because the string is built from the range. The loop runs at least once,
  // so 0 gives 0x0; 42 writes a, then 2, and gives 0x2a.
  char text[10];
  char* at = text + sizeof text;
  do {
    *--at = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  *--at = 'x';
  *--at = '0';
  return std::string(at, text + sizeof text);
}

std::string Decimal(std::int32_t value) { return std::to_string(value); }

std::string Gpr(unsigned number) { return std::string(RegisterName(number)); }

std::string Dollar(unsigned number) { return "$" + std::to_string(number); }

std::string Fpr(unsigned number) { return "$f" + std::to_string(number); }

std::string Cc(unsigned number) { return "$fcc" + std::to_string(number); }

std::string Memory(std::int32_t offset, unsigned base) {
  return Decimal(offset) + "(" + Gpr(base) + ")";
}

std::string FpuControl(unsigned number) {
  switch (number) {
    case 0: return "c1_fir";
    case 25: return "c1_fccr";
    case 26: return "c1_fexr";
    case 28: return "c1_fenr";
    case 31: return "c1_fcsr";
    default: return "$" + std::to_string(number);
  }
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string text;
  for (const auto& part : parts) {
    // The separator depends on the text so far, not on the part. Callers leave an optional operand
    // out of the list, since an empty part after others would leave a dangling comma.
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

// Zero gives no text at all, so a plain syscall or sync prints without an operand.
std::string OptionalCode(std::uint32_t code) { return code ? Hex(code) : std::string(); }

// Formats the operands by layout alone, with a few layouts also looking at the kind or the move
// type. It expects an instruction from Decode: the targets and aliases it prints were settled
// there.
std::string OperandText(const Instruction& in) {
  using O = Operands;
  const std::uint32_t w = in.word;
  const std::string target = in.target ? Hex(*in.target) : std::string();
  // Floating-point instructions reuse the integer fields: fs sits where rd does, ft where rt does
  // and fd where sa does.
  const unsigned fs = in.rd, ft = in.rt, fd = in.sa;
  switch (in.operands) {
    case O::None: return {};
    case O::RdRsRt: return Join({Gpr(in.rd), Gpr(in.rs), Gpr(in.rt)});
    case O::RdRs:
      // $ra is the usual link register of jalr, so it is left out; any other rd is printed in
      // front of rs.
      if (in.kind == Kind::JumpAndLinkRegister && in.rd == 31) return Gpr(in.rs);
      return Join({Gpr(in.rd), Gpr(in.rs)});
    case O::RdRtRs: return Join({Gpr(in.rd), Gpr(in.rt), Gpr(in.rs)});
    case O::RdRtSa: return Join({Gpr(in.rd), Gpr(in.rt), Hex(in.sa)});
    case O::RdRt: return Join({Gpr(in.rd), Gpr(in.rt)});
    case O::Rd: return Gpr(in.rd);
    case O::Rs: return Gpr(in.rs);
    case O::RsRt: return Join({Gpr(in.rs), Gpr(in.rt)});
    case O::ZeroRsRt: return Join({Gpr(0), Gpr(in.rs), Gpr(in.rt)});
    case O::RsRtCode: {
      const std::uint32_t code = (w >> 6) & 0x3FF;
      if (code == 0) return Join({Gpr(in.rs), Gpr(in.rt)});
      return Join({Gpr(in.rs), Gpr(in.rt), Hex(code)});
    }
    case O::RtRsSigned: return Join({Gpr(in.rt), Gpr(in.rs), Decimal(in.signedImmediate)});
    case O::RtRsHex: return Join({Gpr(in.rt), Gpr(in.rs), Hex(in.immediate)});
    case O::RtSigned: return Join({Gpr(in.rt), Decimal(in.signedImmediate)});
    case O::RtHex: return Join({Gpr(in.rt), Hex(in.immediate)});
    case O::RsSigned: return Join({Gpr(in.rs), Decimal(in.signedImmediate)});
    case O::RtMemory: return Join({Gpr(in.rt), Memory(in.signedImmediate, in.rs)});
    case O::HintMemory: return Join({Hex(in.rt), Memory(in.signedImmediate, in.rs)});
    case O::Memory: return Memory(in.signedImmediate, in.rs);
    case O::RsRtBranch: return Join({Gpr(in.rs), Gpr(in.rt), target});
    case O::RsBranch: return Join({Gpr(in.rs), target});
    case O::Branch: return target;
    case O::Jump:  // jalx enters MIPS16e code, which objdump marks with the odd address
      return in.mnemonic == "jalx" ? Hex(*in.target | 1) : target;
    case O::Code20: return OptionalCode((w >> 6) & 0xFFFFF);
    case O::BreakCode: {
      // The 20 code bits are shown as two halves of ten. Word 0x0007000D has high 7 and low 0 and
      // prints break 0x7; with a nonzero low half both are printed, even when high is 0.
      const std::uint32_t high = (w >> 16) & 0x3FF, low = (w >> 6) & 0x3FF;
      if (low) return Join({Hex(high), Hex(low)});
      return OptionalCode(high);
    }
    case O::SyncType: return OptionalCode(in.sa);
    // ext stores the field size minus 1 in rd, while ins stores the position of its top bit. For a
    // 4-bit field at bit 8, ext has rd 3 and prints 3 + 1, and ins has rd 11 and prints 11 + 1 -
    // 8; both show size 4.
    case O::Extract: return Join({Gpr(in.rt), Gpr(in.rs), Hex(in.sa), Hex(in.rd + 1u)});
    case O::Insert:
      return Join({Gpr(in.rt), Gpr(in.rs), Hex(in.sa), Hex(in.rd + 1u - in.sa)});
    case O::RtHardware: {
      static constexpr std::string_view kNames[] = {"hwr_cpunum", "hwr_synci_step", "hwr_cc",
                                                    "hwr_ccres"};
      return Join({Gpr(in.rt), in.rd < 4 ? std::string(kNames[in.rd]) : Dollar(in.rd)});
    }
    case O::RtCop0:
    case O::RtCop2: {
      const unsigned sel = w & 7;
      // These are cfc2 and ctc2, whose register number stands alone without a select.
      if (in.operands == O::RtCop2 && (in.rs == 2 || in.rs == 6)) {
        return Join({Gpr(in.rt), Dollar(in.rd)});
      }
      if (sel == 0) return Join({Gpr(in.rt), Dollar(in.rd)});
      return Join({Gpr(in.rt), Dollar(in.rd), std::to_string(sel)});
    }
    case O::RtOptional: return in.rt ? Gpr(in.rt) : std::string();
    case O::WaitCode: return OptionalCode((w >> 6) & 0x7FFFF);
    case O::RdRsCc: return Join({Gpr(in.rd), Gpr(in.rs), Cc(in.rt >> 2)});
    case O::RtFs: return Join({Gpr(in.rt), Fpr(fs)});
    case O::RtFcr: return Join({Gpr(in.rt), FpuControl(fs)});
    case O::CcBranch:
      // Flag 0 is the default and is left out. Coprocessor 2 flags print as $cc and those of the
      // floating-point unit as $fcc.
      if ((in.rt >> 2) == 0) return target;
      if (in.kind == Kind::Coprocessor2) return Join({"$cc" + std::to_string(in.rt >> 2), target});
      return Join({Cc(in.rt >> 2), target});
    case O::FdFsFt: return Join({Fpr(fd), Fpr(fs), Fpr(ft)});
    case O::FdFs: return Join({Fpr(fd), Fpr(fs)});
    case O::FdFsCc: return Join({Fpr(fd), Fpr(fs), Cc(in.rt >> 2)});
    case O::FdFsRt: return Join({Fpr(fd), Fpr(fs), Gpr(in.rt)});
    case O::CcFsFt: {
      const unsigned cc = (w >> 8) & 7;
      if (cc == 0) return Join({Fpr(fs), Fpr(ft)});
      return Join({Cc(cc), Fpr(fs), Fpr(ft)});
    }
    case O::FtMemory: return Join({Fpr(ft), Memory(in.signedImmediate, in.rs)});
    case O::CopRtMemory: return Join({Dollar(in.rt), Memory(in.signedImmediate, in.rs)});
    case O::FdIndexBase: return Join({Fpr(fd), Gpr(in.rt) + "(" + Gpr(in.rs) + ")"});
    case O::FsIndexBase: return Join({Fpr(fs), Gpr(in.rt) + "(" + Gpr(in.rs) + ")"});
    case O::HintIndexBase: return Join({Hex(fs), Gpr(in.rt) + "(" + Gpr(in.rs) + ")"});
    // The only layout with four registers; the added operand fr takes the rs field.
    case O::FdFrFsFt: return Join({Fpr(fd), Fpr(in.rs), Fpr(fs), Fpr(ft)});
    // Keeps the low 25 bits, which drops the opcode and bit 25. Word 0x4A000001 prints c2 0x1.
    case O::CopCode: return Hex(w & 0x1FFFFFF);
  }
  return {};
}

}  // namespace

std::string Disassemble(const Instruction& instruction) {
  // A reserved word prints as data, so the listing still holds its full value. Other words print
  // as name and operands: 0x27BDFFE0 gives addiu sp, sp, -32.
  if (instruction.kind == Kind::Reserved) return ".word " + Hex(instruction.word);
  std::string text(instruction.mnemonic);
  const std::string operands = OperandText(instruction);
  if (!operands.empty()) text += " " + operands;
  return text;
}

}  // namespace mips

// The decoder against binutils: objdump disassembles a table of words covering the MIPS32r2
// integer ISA, COP0, COP1/COP1X, COP2 and reserved encodings, and our text must be objdump's.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "mips/decoder.h"
#include "run_command.h"
#include "test_files.h"

namespace mips {
namespace {

using cfconv::testing::RunCommand;
using cfconv::testing::TemporaryFolder;
using cfconv::testing::WriteFile;

constexpr std::uint32_t kBase = 0x9D000000;

// Words assembled from every instruction form, aliases, odd fields and reserved encodings.
const std::vector<std::uint32_t> kWords = {
    // arithmetic, logic, shifts and their aliases
    0x3c049d00, 0x27bdffe8, 0x24040005, 0x2404ffff, 0x34041234, 0x34a41234, 0x00a02021,
    0x00a02025, 0x00002021, 0x00052021, 0x00052023, 0x00052022, 0x00a02027, 0x00852021,
    0x2862fffb, 0x2c62fffb, 0x3062ffff, 0x38628000, 0x3c040000, 0x0064100a, 0x00a4200b,
    0x0041000a, 0x00001010, 0x00400011, 0x00001012, 0x00400013, 0x00430018, 0x00430019,
    0x0043001a, 0x0043001b, 0x00a42020, 0x00a42022, 0x00a42024, 0x00a42026, 0x00a4202a,
    0x00a4202b, 0x20a4fff0, 0x000520c0, 0x000520c2, 0x002520c2, 0x000520c3, 0x00c52004,
    0x00c52006, 0x00c52046, 0x00c52007, 0x00000000, 0x00000040, 0x000000c0,
    // SPECIAL2, SPECIAL3
    0x70641002, 0x70640000, 0x70640001, 0x70640004, 0x70640005, 0x70621020, 0x70401821,
    0x7000003f, 0x7000017f, 0x7ca418c0, 0x7ca4f800, 0x7ca430c4, 0x7ca418c4, 0x7c052420,
    0x7c052620, 0x7c0520a0, 0x7c03e83b, 0x7c08003b, 0x7f5907c4,
    // jumps and branches, likely forms, REGIMM
    0x08000004, 0x0c000008, 0x0bffffff, 0x10000001, 0x10800001, 0x10050001, 0x10a4fffe,
    0x14800003, 0x14a40003, 0x18800002, 0x1c800002, 0x50850000, 0x50800000, 0x50000001,
    0x54800001, 0x58800001, 0x5c800001, 0x04110001, 0x04910001, 0x04900001, 0x04800001,
    0x04810001, 0x04820001, 0x04830001, 0x04920001, 0x04930001, 0x03e00008, 0x0320f809,
    0x03202009, 0x00800408, 0x0000f809, 0x03e00009, 0x00000008, 0x0320fc09,
    0x0401001b, 0x76dd1834,
    // loads, stores, cache, prefetch, sync
    0x8f828010, 0xafa20010, 0x80820001, 0x90820001, 0x84820002, 0x94820002, 0x8c82fffc,
    0x88820003, 0x98820000, 0xa0820001, 0xa4820002, 0xa8820003, 0xb8820000, 0xc0820000,
    0xe0820000, 0xbc940000, 0xcc840008, 0x049f0008, 0x0000000f, 0x0000010f, 0x0000040f,
    0x000000cf,
    // traps, syscall, break
    0x00800034, 0x008001f4, 0x00a40030, 0x00a40031, 0x00a40032, 0x00a40033, 0x00a40036,
    0x048c0005, 0x0488fffb, 0x04890005, 0x048a0005, 0x048b0005, 0x048e0005, 0x0000000c,
    0x000000cc, 0x0000000d, 0x0007000d, 0x0007004d,
    // COP0
    0x40026000, 0x40026001, 0x40028005, 0x40826000, 0x41606000, 0x41646000, 0x41606020,
    0x41646020, 0x42000018, 0x4200001f, 0x42000020, 0x420fffe0, 0x42000001, 0x42000002,
    0x42000006, 0x42000008, 0x42000021, 0x424e4f82, 0x41431000, 0x41c31000,
    // COP1, COP1X, MOVCI
    0x00a42001, 0x00a12001, 0x44841000, 0x44020000, 0x44620000, 0x44e20000, 0x4442f800,
    0x44420000, 0x4442c800, 0x44c2f800, 0xc4820008, 0xe4820008, 0xd4800008, 0xf4800008,
    0x46041000, 0x46241000, 0x46041001, 0x46041002, 0x46041003, 0x46001004, 0x46001005,
    0x46001006, 0x46000047, 0x4600100c, 0x4620100d, 0x4600100e, 0x4600100f, 0x46001008,
    0x46001015, 0x46201016, 0x46020032, 0x4622033c, 0x46020030, 0x46801021, 0x46801020,
    0x46a01021, 0x46a01020, 0x46201020, 0x46000021, 0x46000024, 0x46000025, 0x46201011,
    0x46051011, 0x46041013, 0x46041012, 0x45010001, 0x45080001, 0x45020001, 0x45030001,
    0x4c231020, 0x4c231021, 0x4c231028, 0x4c231030, 0x4c231038, 0x4ca40000, 0x4ca40001,
    0x4ca40005, 0x4ca40008, 0x4ca40009, 0x4ca4000d, 0x4ca4200f, 0x46000020, 0x46801024,
    0x4d463008,
    // COP2
    0x48020800, 0x48820803, 0x48420800, 0x48c20800, 0x48620800, 0x48e20800, 0xc8820008,
    0xe8820008, 0xd8820008, 0xf8820008, 0x49010001, 0x49000001, 0x491159ae, 0x4a000123,
    0x4a000000,
    // reserved
    0x00800108, 0x00800048, 0x00000049, 0x70000003, 0x7c0520e0, 0x0000003f,
    0x0000000e, 0x00000014, 0xfc000000, 0xec000000, 0x7c000001, 0x04040000,
    0x00a42060, 0x3c240000, 0x18a00001, 0x00852000 | 0x1f,
};

// objdump's text for one line, with ", " between operands.
std::string Normalised(std::string mnemonic, std::string operands) {
  std::string text = mnemonic;
  if (!operands.empty()) {
    text += ' ';
    for (char c : operands) {
      text += c;
      if (c == ',') text += ' ';
    }
  }
  return text;
}

// Address -> normalised text, as objdump disassembles the words as raw MIPS32r2 code.
std::map<std::uint32_t, std::string> ObjdumpText(const std::vector<std::uint32_t>& words) {
  TemporaryFolder folder;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  const auto file = folder.path / "words.bin";
  WriteFile(file, bytes);
  const auto result = RunCommand(std::string(MIPSEL_OBJDUMP) +
                                 " -D -z -b binary -m mips:isa32r2 -EL -M cp0-names=numeric"
                                 " --adjust-vma=0x9d000000 " + file.string());
  EXPECT_EQ(result.exitCode, 0);
  std::map<std::uint32_t, std::string> text;
  const std::regex line(R"(^([0-9a-f]+):\t[0-9a-f]{8} \t([^\t]+)\t?(.*)$)");
  std::istringstream in(result.output);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      text[static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16))] = Normalised(m[2], m[3]);
    }
  }
  return text;
}

TEST(MipsDecoder, TextMatchesObjdump) {
#ifndef MIPSEL_OBJDUMP
  GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
#else
  const auto expected = ObjdumpText(kWords);
  ASSERT_EQ(expected.size(), kWords.size());
  for (std::size_t i = 0; i < kWords.size(); ++i) {
    const std::uint32_t address = kBase + static_cast<std::uint32_t>(4 * i);
    const Instruction in = Decode(kWords[i], address);
    EXPECT_EQ(Disassemble(in), expected.at(address)) << std::hex << "word 0x" << kWords[i];
    EXPECT_EQ(in.kind == Kind::Reserved, expected.at(address).starts_with(".word"))
        << std::hex << "word 0x" << kWords[i];
  }
#endif
}

struct Meaning {
  std::uint32_t word;
  Kind kind;
  std::uint8_t writes = kNoRegister;
  std::optional<std::uint32_t> target = std::nullopt;
  std::optional<MemoryAccess> memory = std::nullopt;
  bool links = false;
  bool likely = false;
  bool unconditional = false;
};

// What the record says beyond the text, for one word at kBase.
TEST(MipsDecoder, RecordsKindRegistersTargetsAndAccesses) {
  const Meaning table[] = {
      {0x3c049d00, Kind::Alu, 4},                                     // lui a0
      {0x00002021, Kind::Alu, 4},                                     // move a0, zero
      {0x3c000001, Kind::Alu},                                        // lui zero: writes nothing
      {0x0043001a, Kind::Alu},                                        // div: HI/LO only
      {0x8f828010, Kind::Load, 2, {}, MemoryAccess{28, -32752, 4}},   // lw v0, -32752(gp)
      {0x90820001, Kind::Load, 2, {}, MemoryAccess{4, 1, 1}},         // lbu
      {0xafa20010, Kind::Store, kNoRegister, {}, MemoryAccess{29, 16, 4}},
      {0xe0820000, Kind::Store, 2, {}, MemoryAccess{4, 0, 4}},        // sc writes its flag
      {0x10a4fffe, Kind::Branch, kNoRegister, kBase - 4},             // beq backwards
      {0x50850000, Kind::Branch, kNoRegister, kBase + 4, {}, false, true},
      {0x04110001, Kind::Branch, 31, kBase + 8, {}, true, false, true},  // bal
      {0x04130001, Kind::Branch, 31, kBase + 8, {}, true, true},      // bgezall
      {0x08000004, Kind::Jump, kNoRegister, 0x90000010, {}, false, false, true},
      {0x10000001, Kind::Branch, kNoRegister, kBase + 8, {}, false, false, true},  // b
      {0x0c000008, Kind::JumpAndLink, 31, 0x90000020, {}, true, false, true},
      {0x03e00008, Kind::JumpRegister, kNoRegister, {}, {}, false, false, true},
      {0x0320f809, Kind::JumpAndLinkRegister, 31, {}, {}, true, false, true},
      {0x00800034, Kind::Trap},
      {0x048c0005, Kind::Trap},
      {0x0000000c, Kind::Syscall},
      {0x0000000d, Kind::Break},
      {0x7000003f, Kind::Break},                                      // sdbbp
      {0x0000000f, Kind::System},
      {0x40026000, Kind::Coprocessor0, 2},                            // mfc0 v0
      {0x41606000, Kind::Coprocessor0},                               // di
      {0x42000018, Kind::Coprocessor0},                               // eret
      {0xbc940000, Kind::Coprocessor0, kNoRegister, {}, MemoryAccess{4, 0, 0}},  // cache
      {0x44841000, Kind::Coprocessor1},                               // mtc1
      {0x44020000, Kind::Coprocessor1, 2},                            // mfc1 v0
      {0xc4820008, Kind::Coprocessor1, kNoRegister, {}, MemoryAccess{4, 8, 4}},  // lwc1
      {0x45010001, Kind::Coprocessor1, kNoRegister, kBase + 8},       // bc1t
      {0x47000000, Kind::Coprocessor1},                               // unassigned fmt
      {0x00a42001, Kind::Coprocessor1, 4},                            // movf a0, a1
      {0x4c231020, Kind::Coprocessor1},                               // madd.s
      {0x48020800, Kind::Coprocessor2, 2},                            // mfc2
      {0x4a000123, Kind::Coprocessor2},
      {0xfc000000, Kind::Reserved},
      {0x7c0520e0, Kind::Reserved},
      // objdump's mips:isa32r2 also knows later extensions a MIPS32r2 core rejects
      {0x00000005, Kind::Reserved},  // lsa (MSA)
      {0x40400000, Kind::Reserved},  // mfhc0 (XPA)
  };
  for (const Meaning& m : table) {
    const Instruction in = Decode(m.word, kBase);
    SCOPED_TRACE(::testing::Message() << std::hex << "word 0x" << m.word << " " << Disassemble(in));
    EXPECT_EQ(in.kind, m.kind);
    EXPECT_EQ(in.writes, m.writes);
    EXPECT_EQ(in.target, m.target);
    EXPECT_EQ(in.memory.has_value(), m.memory.has_value());
    if (in.memory && m.memory) {
      EXPECT_EQ(in.memory->base, m.memory->base);
      EXPECT_EQ(in.memory->offset, m.memory->offset);
      EXPECT_EQ(in.memory->size, m.memory->size);
    }
    EXPECT_EQ(in.links, m.links);
    EXPECT_EQ(in.likely, m.likely);
    EXPECT_EQ(in.unconditional, m.unconditional);
  }
}

TEST(MipsDecoder, ReadsLittleEndianWords) {
  const std::uint8_t bytes[] = {0x00, 0x9d, 0x04, 0x3c, 0x08, 0x00, 0xe0, 0x03};
  EXPECT_EQ(ReadWord(bytes, 0), 0x3c049d00u);
  EXPECT_EQ(ReadWord(bytes, 4), 0x03e00008u);
}

// Every word decodes without tripping the sanitizers, and renders as something.
TEST(MipsDecoder, EveryOpcodeAndFunctionDecodes) {
  for (std::uint32_t op = 0; op < 64; ++op) {
    for (std::uint32_t low = 0; low < 0x10000; low += 61) {
      const std::uint32_t word = (op << 26) | (low * 0x9E3779B1u & 0x03FFFFFFu);
      EXPECT_FALSE(Disassemble(Decode(word, kBase)).empty());
    }
  }
}

// DecodePlain answers for a word only as Decode does, and for every word that Decode finds to
// be a computation, load or store of the primary and SPECIAL tables.
TEST(MipsDecoder, PlainWordsAgreeWithDecode) {
  std::uint32_t mixed = 1;
  for (std::uint32_t op = 0; op < 64; ++op) {
    for (std::uint32_t i = 0; i < 0x4000; ++i) {
      mixed = mixed * 1664525u + 1013904223u;
      // Half the words with few bits set, so that fields that must be zero often are.
      const std::uint32_t fields = (i & 1) ? mixed & 0x03FFFFFFu : (mixed & mixed >> 7 & mixed >> 13 & 0x03FFFFFFu) | (i >> 1 & 0x3F);
      const std::uint32_t word = (op << 26) | fields;
      const Instruction in = Decode(word, kBase);
      const PlainWord plain = DecodePlain(word);
      const bool ownTable = op == 1 || (op >= 16 && op <= 19) || op == 28 || op == 31;
      const bool expected = !ownTable && (in.kind == Kind::Alu || in.kind == Kind::Load || in.kind == Kind::Store);
      ASSERT_EQ(plain.kind != Kind::Reserved, expected) << std::hex << word;
      if (!expected) continue;
      EXPECT_EQ(plain.kind, in.kind) << std::hex << word;
      EXPECT_EQ(plain.writes, in.writes) << std::hex << word;
      EXPECT_EQ(plain.size, in.memory ? in.memory->size : 0) << std::hex << word;
    }
  }
}

// DecodeTransfer names exactly the words Decode finds to be branches and jals, each with Decode's
// target, link and whether it is always taken, at addresses across the address space.
TEST(MipsDecoder, TransferWordsAgreeWithDecode) {
  std::uint32_t mixed = 3;
  for (std::uint32_t op = 0; op < 64; ++op) {
    for (std::uint32_t i = 0; i < 0x4000; ++i) {
      mixed = mixed * 1664525u + 1013904223u;
      std::uint32_t fields = (i & 1) ? mixed & 0x03FFFFFFu : (mixed & mixed >> 7 & mixed >> 13 & 0x03FFFFFFu);
      if (i & 4) fields = (fields & ~0x001F0000u) | (i >> 3 & 31) << 16;  // each rt
      if (i & 8) fields &= ~0x03E00000u;                                    // rs = $zero
      const std::uint32_t word = op << 26 | fields;
      const std::uint32_t address = (i & 2) ? kBase + 4 * i : mixed * 4;
      const Instruction in = Decode(word, address);
      const TransferWord transfer = DecodeTransfer(word, address);
      const bool expected = in.kind == Kind::Branch || in.kind == Kind::JumpAndLink;
      ASSERT_EQ(transfer.kind != Kind::Reserved, expected) << std::hex << word;
      if (!expected) continue;
      EXPECT_EQ(transfer.kind, in.kind) << std::hex << word;
      EXPECT_EQ(transfer.target, in.target.value_or(~transfer.target)) << std::hex << word;
      EXPECT_EQ(transfer.links, in.links) << std::hex << word;
      EXPECT_EQ(transfer.unconditional, in.unconditional) << std::hex << word;
      EXPECT_EQ(transfer.links ? 31 : kNoRegister, in.writes) << std::hex << word;
    }
  }
}

// Words for the predicate tests: every opcode, with the fields of each often zero (as the
// validity rules need) and often random, and every SPECIAL function and REGIMM rt among them.
std::vector<std::uint32_t> MixedWords() {
  std::vector<std::uint32_t> words;
  std::uint32_t mixed = 7;
  for (std::uint32_t op = 0; op < 64; ++op) {
    for (std::uint32_t i = 0; i < 0x4000; ++i) {
      mixed = mixed * 1664525u + 1013904223u;
      std::uint32_t fields = (i & 1) ? mixed & 0x03FFFFFFu : (mixed & mixed >> 7 & mixed >> 13 & 0x03FFFFFFu);
      if (i & 2) fields = (fields & ~0x3Fu) | (i >> 2 & 0x3F);               // each function field
      if (i & 4) fields = (fields & ~0x001F0000u) | (i >> 3 & 31) << 16;     // each rt
      words.push_back(op << 26 | fields);
    }
  }
  for (std::uint32_t w : {0x03E00008u, 0x03E00408u, 0x00400008u, 0x0040F809u, 0x0000000Cu, 0x7000003Fu})
    words.push_back(w);
  return words;
}

// Each opcode predicate answers as Decode does, for every word: the check's rules and cfsim's
// wait detection ask the predicates, and what they say must be what the decoder would say.
TEST(MipsDecoder, OpcodePredicatesAgreeWithDecode) {
  struct Predicate {
    const char* name;
    bool (*fast)(std::uint32_t);
    bool (*decoded)(const Instruction&);
  };
  const Predicate predicates[] = {
      {"lui", IsLui, [](const Instruction& in) { return in.mnemonic == "lui"; }},
      {"addiu", IsAddiu, [](const Instruction& in) { return in.word >> 26 == 9 && in.kind == Kind::Alu; }},
      {"ori", IsOri, [](const Instruction& in) { return in.word >> 26 == 13 && in.kind == Kind::Alu; }},
      {"addu", IsAddu, [](const Instruction& in) { return in.word >> 26 == 0 && (in.word & 0x3F) == 33 && in.kind == Kind::Alu; }},
      {"or", IsOr, [](const Instruction& in) { return in.word >> 26 == 0 && (in.word & 0x3F) == 37 && in.kind == Kind::Alu; }},
      {"j", IsJ, [](const Instruction& in) { return in.kind == Kind::Jump; }},
      {"jal", IsJal, [](const Instruction& in) { return in.mnemonic == "jal"; }},
      {"jr", IsJr, [](const Instruction& in) { return in.kind == Kind::JumpRegister; }},
      {"jr ra", IsReturn, [](const Instruction& in) { return in.mnemonic == "jr" && in.rs == 31; }},
      {"jalr", IsJalr, [](const Instruction& in) { return in.kind == Kind::JumpAndLinkRegister; }},
      {"syscall", IsSyscall, [](const Instruction& in) { return in.kind == Kind::Syscall; }},
      {"break", IsBreak, [](const Instruction& in) { return in.kind == Kind::Break; }},
      {"trap", IsTrap, [](const Instruction& in) { return in.kind == Kind::Trap; }},
      {"cop1", IsCop1, [](const Instruction& in) { return in.kind == Kind::Coprocessor1; }},
      {"cop2", IsCop2, [](const Instruction& in) { return in.kind == Kind::Coprocessor2; }},
      {"delay slot", HasDelaySlot, [](const Instruction& in) {
         return in.kind == Kind::Branch || in.kind == Kind::Jump || in.kind == Kind::JumpAndLink ||
                in.kind == Kind::JumpRegister || in.kind == Kind::JumpAndLinkRegister ||
                in.mnemonic.starts_with("bc1") || in.mnemonic.starts_with("bc2");
       }},
  };
  const std::vector<std::uint32_t> words = MixedWords();
  for (const Predicate& p : predicates) {
    SCOPED_TRACE(p.name);
    std::size_t yes = 0;
    for (std::uint32_t word : words) {
      const Instruction in = Decode(word, kBase);
      ASSERT_EQ(p.fast(word), p.decoded(in)) << std::hex << word << " " << Disassemble(in);
      yes += p.decoded(in);
    }
    EXPECT_GT(yes, 0u);  // the sample reaches the instruction
  }
}

// Whatever Decode calls a branch or a jump may have a delay slot; so may the words an emulator
// runs as one although their must-be-zero fields are set, such as a jalr with rt set.
TEST(Predicates, MayHaveDelaySlotHoldsEveryBranchAndJumpAndTheirLooseForms) {
  for (std::uint32_t word : MixedWords()) {
    if (HasDelaySlot(word)) {
      ASSERT_TRUE(MayHaveDelaySlot(word)) << std::hex << word;
    }
  }
  EXPECT_FALSE(HasDelaySlot(0x00442009));  // jalr a0, v0 with rt = a0
  EXPECT_TRUE(MayHaveDelaySlot(0x00442009));
  EXPECT_FALSE(MayHaveDelaySlot(0x40024800));  // mfc0 v0, Count
  EXPECT_FALSE(MayHaveDelaySlot(0x0044102B));  // sltu
}

}  // namespace
}  // namespace mips

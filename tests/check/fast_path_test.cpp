// The check's fast path held to the full decode: most words are judged by DecodePlain and a few
// special cases (lui, the return, loads and stores through a followed value), the rest by
// Decode and every rule. Taking every word through Decode (CheckSplit::decodeEveryWord) must
// give the same findings, word for word: for a text on which each rule fires, for that text
// with the fast path's kinds of words put around the word it fires on, and for large random
// texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cfunction_check.h"
#include "check_words.h"
#include "mips/decoder.h"
#include "types.h"

namespace cfconv {
namespace {

using namespace check_words;

std::vector<CheckFinding> FindingsOf(const CheckInput& input, bool decodeEveryWord, CheckSplit split = CheckSplit{1}) {
  split.decodeEveryWord = decodeEveryWord;
  return CheckCFunction(input, std::numeric_limits<std::size_t>::max(), split).findings;
}

bool Same(const CheckFinding& a, const CheckFinding& b) {
  return a.address == b.address && a.instruction == b.instruction && a.message == b.message;
}

std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The text's words from `before` words ahead of the address to `after` words past it,
// disassembled, with the function starts and object symbols among them.
std::string WordsAround(const CheckInput& input, std::uint32_t address, std::uint32_t before, std::uint32_t after) {
  std::ostringstream out;
  const std::uint64_t end = std::uint64_t{input.textAddress} + input.text.size() / 4 * 4;
  const std::uint64_t first = std::max<std::uint64_t>(input.textAddress, address - std::min(address, 4 * before));
  for (std::uint64_t at = first; at < end && at <= std::uint64_t{address} + 4 * after; at += 4) {
    const auto here = static_cast<std::uint32_t>(at);
    for (const CodeSymbol& f : input.functions) {
      if (f.address == here) out << "          " << f.name << ":\n";
    }
    for (const CodeSymbol& o : input.objects) {
      if (o.address == here) out << "          object " << o.name << ", " << o.size << " bytes\n";
    }
    const std::uint32_t word = mips::ReadWord(input.text, here - input.textAddress);
    out << (here == address ? "> " : "  ") << Hex(here) << "  " << Hex(word) << "  "
        << mips::Disassemble(mips::Decode(word, here)) << "\n";
  }
  return out.str();
}

// "" when the two lists are the same; else the first finding that differs, both ways, and the
// words around it.
std::string FirstDifference(const CheckInput& input, const std::vector<CheckFinding>& fast,
                            const std::vector<CheckFinding>& decoded) {
  std::size_t i = 0;
  while (i < fast.size() && i < decoded.size() && Same(fast[i], decoded[i])) ++i;
  if (i == fast.size() && i == decoded.size()) return "";
  std::ostringstream out;
  auto show = [&](const char* way, const std::vector<CheckFinding>& findings) {
    out << way << ": ";
    if (i < findings.size()) {
      out << Hex(findings[i].address) << " " << findings[i].instruction << ": " << findings[i].message << "\n";
    } else {
      out << "no more findings\n";
    }
  };
  out << "finding " << i << " of " << fast.size() << " (fast path) and " << decoded.size()
      << " (every word decoded) differs\n";
  show("fast path", fast);
  show("every word decoded", decoded);
  std::uint32_t address = i < fast.size() ? fast[i].address : decoded[i].address;
  if (i < fast.size() && i < decoded.size()) address = std::min(fast[i].address, decoded[i].address);
  return out.str() + WordsAround(input, address, 12, 4);
}

// ---------------------------------------------------------------------------------------------
// One text per rule.

struct RuleCase {
  const char* rule;  // the rule that fires, as the check names it
  std::vector<std::uint32_t> words;
  std::size_t at = 0;       // the word it fires on
  const char* message = "";  // a piece of that finding's message that only this rule writes
  Reg followed = v0;         // the register that carries the value the word uses
  ConversionMode mode = ConversionMode::Merge;
  std::vector<CodeSymbol> functions = {{kText, 0, "f"}};
  std::vector<CodeSymbol> objects = {};
  std::vector<ImageSection> sections = {{".data", 0xA0000000, 0x100, true, false}};
  std::uint32_t textAddress = kText;
};

std::vector<RuleCase> RuleCases() {
  using enum ConversionMode;
  return {
      {.rule = "AbsoluteJump", .words = {J(kText + 8), kNop, Jr(ra), kNop}, .message = "is an absolute jump to"},
      {.rule = "JumpThroughRegister",
       .words = {Lui(v0, 0x9D00), Addiu(v0, v0, 0x10), Jr(v0), kNop, Jr(ra), kNop},
       .at = 2,
       .message = "jumps through v0"},
      {.rule = "SystemCall", .words = {kSyscall, Jr(ra), kNop}, .message = "is a system call"},
      {.rule = "Breakpoint", .words = {kBreak, Jr(ra), kNop}, .message = "is a breakpoint"},
      {.rule = "Trap", .words = {Teq(a0, zero), Jr(ra), kNop}, .message = "is a trap instruction"},
      {.rule = "FloatingPoint", .words = {kMtc1, Jr(ra), kNop}, .message = "is a floating-point instruction"},
      {.rule = "Coprocessor2", .words = {kMtc2, Jr(ra), kNop}, .message = "is a coprocessor 2 instruction"},
      {.rule = "NoInstruction", .words = {kReserved, Jr(ra), kNop}, .message = "is not a MIPS32r2 instruction"},
      {.rule = "OutsideListing",
       .words = {Jal(0x9D07F000), kNop, Jr(ra), kNop},
       .message = "which is not part of the listing"},
      {.rule = "AbsoluteCall",
       .words = {Jal(0x9D400000), kNop, Jr(ra), kNop},
       .message = "with an absolute JAL that the listing cannot rewrite",
       .functions = {{0x9D3FFFF8, 0, "f"}},
       .textAddress = 0x9D3FFFF8},
      {.rule = "OtherBlock",
       .words = {B(0, 3), kNop, Jr(ra), Jr(ra), kNop},
       .message = "another block of the Join listing",
       .mode = Join,
       .functions = {{kText, 0, "f"}, {kText + 12, 0, "g"}}},
      {.rule = "LeftOutWords",
       .words = {B(0, 3), kNop, Jr(ra), Jr(ra), kNop},
       .message = "in main's words, which a Join listing leaves out",
       .mode = Join,
       .functions = {{kText, 0, "f"}, {kText + 12, 0, "main"}}},
      {.rule = "WordsAhead",
       .words = {kNop, kNop, Jr(ra), kNop},
       .message = "come before the first function",
       .mode = Join,
       .functions = {{kText + 8, 0, "g"}}},
      {.rule = "FormedAddress",
       .words = {Lui(v0, 0xA000), Addiu(v0, v0, 0x10), Lw(a0, 0, v0), Jr(ra), kNop},
       .at = 1,
       .message = "forms the absolute address A0000010 in the .data section"},
      {.rule = "CallTableWrite",
       .words = {Lui(v0, 0x9D00), Sw(a0, 16, v0), Jr(ra), kNop},
       .at = 1,
       .message = "inside the interpreter's call table"},
      {.rule = "DataAccess",
       .words = {Lui(s0, 0xA000), Lw(v0, 8, s0), Jr(ra), kNop},
       .at = 1,
       .message = "reads A0000008 in the .data section",
       .followed = s0},
      {.rule = "GlobalOffsetTable",
       .words = {Lui(gp, 0x0002), Addiu(gp, gp, 0x1234), Addu(gp, gp, t9), Lw(v0, 16, gp), Jr(ra), kNop},
       .at = 3,
       .message = "reaches the global offset table through $gp",
       .followed = gp},
      {.rule = "SmallData",
       .words = {Lw(v0, 8, gp), Jr(ra), kNop},
       .message = "reaches small data relative to $gp",
       .followed = gp},
  };
}

TEST(CFunctionCheckFastPath, EveryRuleFiresAlikeWithEveryWordDecoded) {
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(c.rule);
    const std::vector<std::uint8_t> bytes = BytesOf(c.words);
    const CheckInput input = InputOf(bytes, c.textAddress, c.mode, c.functions, c.objects, c.sections);
    const std::vector<CheckFinding> fast = FindingsOf(input, false);
    const std::uint32_t address = c.textAddress + 4 * static_cast<std::uint32_t>(c.at);
    EXPECT_TRUE(std::any_of(fast.begin(), fast.end(), [&](const CheckFinding& f) {
      return f.address == address && f.message.find(c.message) != std::string::npos;
    })) << "no finding at " << Hex(address) << " says \"" << c.message << "\"";
    const std::string difference = FirstDifference(input, fast, FindingsOf(input, true));
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

// Words put between a value's lui and its use (or next to the word a rule fires on): each
// makes the fast path follow, carry on or forget the value, or leaves it to Decode.
struct Filler {
  const char* name;
  std::vector<std::uint32_t> words;
  int functionAt = -1;  // a function starts at this word of them
  int objectWords = 0;  // an object symbol covers this many of them, from the first
};

std::vector<Filler> Fillers(Reg r) {
  return {
      {"a computation overwrites it", {Addu(r, a0, a1)}},
      {"a shift of it into itself", {Sll(r, r, 2)}},
      {"a computation reads it", {Andi(a2, r, 0xFF)}},
      {"written to $zero", {Addu(zero, r, a0)}},
      {"addiu completes it", {Addiu(r, r, 0x10)}},
      {"ori completes it into another register", {Ori(a3, r, 0x20)}},
      {"a word load through it", {Lw(a2, 4, r)}},
      {"a byte store through it", {Sb(a2, 1, r)}},
      {"a load into $zero through it", {Lw(zero, 0, r)}},
      {"a load through it overwrites it", {Lw(r, 0, r)}},
      {"moved away with addu and back with or", {Addu(t0, r, zero), Or(r, zero, t0)}},
      {"moved away with or and back with addu", {Or(t0, r, zero), Addu(r, zero, t0)}},
      {"an index added after it", {Addu(r, r, a0)}},
      {"an index added before it", {Addu(r, a0, r)}},
      {"or with an unknown register", {Or(r, r, a0)}},
      {"a lui overwrites it", {Lui(r, 0x1234)}},
      {"a lui of the data, then an overwrite", {Lui(r, 0xA000), Addu(r, a0, a1)}},
      {"another register's value used", {Lui(t0, 0xA000), Lw(a2, 0x20, t0)}},
      {"$gp as a base", {Addiu(a2, gp, 8), Lw(a3, 4, gp)}},
      {"a return", {Jr(ra), kNop}},
      {"a call", {Jal(kText), kNop}},
      {"a call, a load through it in the delay slot", {Jal(kText), Lw(a2, 0, r)}},
      {"a return, a store through it in the delay slot", {Jr(ra), Sw(a2, 0, r)}},
      {"a call through a register", {Jalr(t9), kNop}},
      {"a bal", {Bal(1), kNop}},
      {"a bal after a lui into $ra, a load through $ra in the delay slot", {Lui(ra, 0xA000), Bal(1), Lw(a2, 0, ra)}},
      {"a conditional branch", {Beq(a0, a1, 1), kNop}},
      {"a jump", {J(kText), kNop}},
      {"a jump through a register", {Jr(v1), kNop}},
      {"a function starts", {Addiu(sp, sp, -8)}, 0},
      {"an object symbol", {kReserved, kBreak}, -1, 2},
  };
}

// The row's text with the filler put before word `at`; the symbols after it move with the
// words they mark, and the filler's own are added.
struct Variant {
  std::vector<std::uint32_t> words;
  std::vector<CodeSymbol> functions, objects;
};

Variant WithFiller(const RuleCase& c, const Filler& filler, std::size_t at) {
  Variant v;
  v.words = c.words;
  v.words.insert(v.words.begin() + static_cast<std::ptrdiff_t>(at), filler.words.begin(), filler.words.end());
  const std::uint32_t where = c.textAddress + 4 * static_cast<std::uint32_t>(at);
  const auto moved = static_cast<std::uint32_t>(4 * filler.words.size());
  auto move = [&](std::vector<CodeSymbol> symbols) {
    for (CodeSymbol& s : symbols) {
      if (s.address > where) s.address += moved;
    }
    return symbols;
  };
  v.functions = move(c.functions);
  v.objects = move(c.objects);
  if (filler.functionAt >= 0) {
    v.functions.push_back({where + 4 * static_cast<std::uint32_t>(filler.functionAt), 0, "h"});
  }
  if (filler.objectWords > 0) v.objects.push_back({where, 4 * static_cast<std::uint32_t>(filler.objectWords), "table"});
  return v;
}

TEST(CFunctionCheckFastPath, WordsAroundEveryRuleAlikeWithEveryWordDecoded) {
  for (const RuleCase& c : RuleCases()) {
    for (const Filler& filler : Fillers(c.followed)) {
      for (const std::size_t at : {c.at, c.at + 1}) {
        SCOPED_TRACE(testing::Message() << c.rule << ", " << filler.name << (at == c.at ? " before" : " after")
                                        << " the word it fires on");
        const Variant v = WithFiller(c, filler, at);
        const std::vector<std::uint8_t> bytes = BytesOf(v.words);
        const CheckInput input = InputOf(bytes, c.textAddress, c.mode, v.functions, v.objects, c.sections);
        const std::string difference = FirstDifference(input, FindingsOf(input, false), FindingsOf(input, true));
        EXPECT_TRUE(difference.empty()) << difference;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Large random texts.

// The sections a random text's lui values reach, beside the text itself at kText (400 KiB for
// 100 000 words) and the call table there.
std::vector<ImageSection> RandomSections() {
  return {{".rodata", 0x9D070000, 0x2000, true, false}, {".data", 0xA0000000, 0x1000, true, false},
          {".sdata", 0xA0001000, 0x200, true, false},   {".got", 0xA0001200, 0x100, true, false},
          {".bss", 0xA0002000, 0x800, true, false},     {".comment", 0, 0x40, false, false}};
}

struct RandomCode {
  std::vector<std::uint32_t> words;
  std::vector<CodeSymbol> functions, objects;
};

// Words drawn from a mix biased to the ones that begin, complete, carry, use and forget followed
// values, on a few registers and with immediates that land in the sections; among them the
// other words the rules judge, and random words. A few function starts (some at one address,
// one main) and object symbols (some not on word edges, two across the text's).
RandomCode MakeRandomCode(std::uint32_t seed, std::uint32_t count) {
  std::mt19937 random(seed);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const Reg regs[] = {v0, v1, a0, a1, s0, gp, t9, ra};
  auto reg = [&] { return regs[below(std::size(regs))]; };
  auto regOrZero = [&] { return below(4) == 0 ? zero : reg(); };
  auto dest = [&] { return below(16) == 0 ? zero : reg(); };  // a write to $zero now and then
  const std::uint32_t luis[] = {0x9D00, 0x9D06, 0x9D07, 0xA000, 0xA000, 0xBF88, 0x0002};
  auto upper = [&] { return below(8) == 0 ? below(0x10000) : luis[below(std::size(luis))]; };
  auto offset = [&] { return static_cast<std::int32_t>(below(0x2400)) - 0x100; };
  const std::uint32_t loads[] = {32, 33, 34, 35, 36, 37, 38, 48};  // lb lh lwl lw lbu lhu lwr ll
  const std::uint32_t stores[] = {40, 41, 42, 43, 46, 56};         // sb sh swl sw swr sc
  auto text = [&] { return kText + 4 * below(count + 64); };

  RandomCode code;
  code.words.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t pick = below(200);
    std::uint32_t w;
    if (pick < 28) w = Lui(dest(), upper());
    else if (pick < 50) w = Addiu(dest(), reg(), offset());
    else if (pick < 60) w = Ori(dest(), regOrZero(), static_cast<std::uint32_t>(offset()) & 0xFFFF);
    else if (pick < 82) w = I(loads[below(std::size(loads))], reg(), dest(), offset());
    else if (pick < 96) w = I(stores[below(std::size(stores))], reg(), regOrZero(), offset());
    else if (pick < 108) w = Addu(dest(), regOrZero(), regOrZero());
    else if (pick < 116) w = Or(dest(), regOrZero(), regOrZero());
    else if (pick < 124) w = below(2) == 0 ? Sll(reg(), reg(), below(32)) : Andi(reg(), reg(), below(0x10000));
    else if (pick < 130) w = Jal(text());
    else if (pick < 132) w = Jal(0x9D400000 + 4 * below(1024));
    else if (pick < 134) w = Bal(static_cast<std::int32_t>(below(64)) - 32);
    else if (pick < 138) w = Beq(regOrZero(), regOrZero(), static_cast<std::int32_t>(below(64)) - 32);  // b too
    else if (pick < 140) w = J(text());
    else if (pick < 145) w = Jr(ra);
    else if (pick < 147) w = below(2) == 0 ? Jr(reg()) : Jalr(reg());
    else if (pick < 148) w = Teq(reg(), zero);
    else if (pick < 149) w = below(2) == 0 ? kMtc1 : kMtc2;
    else if (pick < 150) {
      const std::uint32_t odd[] = {kSyscall, kBreak, kReserved, I(49, reg(), 2, offset())};  // lwc1 too
      w = odd[below(std::size(odd))];
    } else if (pick < 160) w = kNop;
    else w = static_cast<std::uint32_t>(random());
    code.words.push_back(w);
  }
  int n = 0;
  for (std::uint32_t at = below(64); at < count; at += 1 + below(4000)) {
    const std::uint32_t address = kText + 4 * at;
    code.functions.push_back({address, 0, "f" + std::to_string(n++)});
    if (below(8) == 0) code.functions.push_back({address, 0, "g" + std::to_string(n++)});
    if (below(3) == 0) {  // now and then beginning or ending inside a word
      const std::uint32_t skew = below(4) == 0 ? 1 + below(3) : 0;
      code.objects.push_back({address + 4 * below(64) + skew, 4 * (1 + below(16)) - skew, "o" + std::to_string(n++)});
    }
  }
  code.functions.push_back({kText + 4 * (count / 2), 0, "main"});
  // Objects across the text's edges.
  code.objects.push_back({kText - 8, 16, "before"});
  code.objects.push_back({kText + 4 * count - 8, 64, "after"});
  return code;
}

TEST(CFunctionCheckFastPath, RandomTextsAlikeWithEveryWordDecoded) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const RandomCode code = MakeRandomCode(seed, 100000);
    const std::vector<std::uint8_t> bytes = BytesOf(code.words);
    for (const ConversionMode mode : {ConversionMode::Merge, ConversionMode::Join}) {
      const CheckInput input = InputOf(bytes, kText, mode, code.functions, code.objects, RandomSections());
      const std::vector<CheckFinding> decoded = FindingsOf(input, true);
      ASSERT_GT(decoded.size(), 1000u);
      // In one pass, and cut into ranges as a run beside other work is.
      for (const CheckSplit split : {CheckSplit{1}, CheckSplit{8, 4096}}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << (IsMerge(mode) ? "Merge" : "Join") << ", "
                                        << split.ranges << " ranges");
        const std::string difference = FirstDifference(input, FindingsOf(input, false, split), decoded);
        EXPECT_TRUE(difference.empty()) << difference;
      }
    }
  }
}

}  // namespace
}  // namespace cfconv

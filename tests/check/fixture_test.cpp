// The check on compiled C: each fixture carries one mistake, and its findings must be exactly
// where binutils shows that mistake (the linker's relocation records, objdump's disassembly).
// Clean code at -Os and -O2, the toolkit's recipe on code that needs each of its flags, and the
// module image give none in Merge.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hex_word.h"
#include "image_input.h"
#include "run_command.h"

namespace cfconv::testing {
namespace {

// One instruction as objdump disassembles it, inside the function objdump names.
struct Line {
  std::uint32_t address = 0;
  std::string function;
  std::string mnemonic;
  std::string operands;
};

// What binutils says of one image.
struct Binutils {
  std::vector<Line> text;                             // the first .text
  std::multimap<std::string, std::uint32_t> relocs;   // relocation type -> place, inside .text
  std::uint32_t textBegin = 0, textEnd = 0;
};

std::uint32_t Hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

Binutils AskBinutils(const std::string& image, const CheckInput& input) {
  Binutils b;
  b.textBegin = input.textAddress;
  b.textEnd = input.textAddress + static_cast<std::uint32_t>(input.text.size());
  const auto dump = RunCommand(std::string(MIPSEL_OBJDUMP) + " -d -j .text " + image);
  EXPECT_EQ(dump.exitCode, 0);
  std::istringstream lines(dump.output);
  const std::regex header(R"(^[0-9a-f]{8} <([^>]+)>:$)");
  const std::regex instruction(R"(^\s*([0-9a-f]+):\t[0-9a-f]{8} \t(\S+)\t?(.*)$)");
  std::string function;
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, header)) function = m[1];
    else if (std::regex_match(l, m, instruction)) b.text.push_back({Hex(m[1]), function, m[2], m[3]});
  }
  const auto relocs = RunCommand(std::string(MIPSEL_READELF) + " -rW " + image);
  EXPECT_EQ(relocs.exitCode, 0);
  std::istringstream rl(relocs.output);
  const std::regex reloc(R"(^([0-9a-f]{8})\s+[0-9a-f]{8}\s+(R_MIPS_\w+)\b.*$)");
  for (std::string l; std::getline(rl, l);) {
    std::smatch m;
    if (std::regex_match(l, m, reloc)) {
      const std::uint32_t at = Hex(m[1]);
      if (at >= b.textBegin && at < b.textEnd) b.relocs.emplace(m[2], at);
    }
  }
  return b;
}

// The places where a fixture's mistake shows, in binutils' terms.
using Rule = std::function<std::set<std::uint32_t>(const Binutils&)>;

Rule Relocations(std::string type) {
  return [type](const Binutils& b) {
    std::set<std::uint32_t> at;
    auto [first, last] = b.relocs.equal_range(type);
    for (auto it = first; it != last; ++it) at.insert(it->second);
    return at;
  };
}

Rule Instructions(std::string pattern) {
  return [pattern](const Binutils& b) {
    std::set<std::uint32_t> at;
    const std::regex re(pattern);
    for (const Line& l : b.text) {
      if (std::regex_match(l.mnemonic + " " + l.operands, re)) at.insert(l.address);
    }
    return at;
  };
}

// Calls whose target objdump places outside the text section.
Rule CallsOutsideText() {
  return [](const Binutils& b) {
    std::set<std::uint32_t> at;
    for (const Line& l : b.text) {
      if (l.mnemonic != "jal") continue;
      const std::uint32_t target = Hex(l.operands);
      if (target < b.textBegin || target >= b.textEnd) at.insert(l.address);
    }
    return at;
  };
}

// Calls from a function other than main to another function: each a block of its own in Join.
Rule CallsBetweenJoinBlocks() {
  return [](const Binutils& b) {
    std::set<std::uint32_t> at;
    const std::regex target(R"(^[0-9a-f]+ <([^>+]+)>$)");
    for (const Line& l : b.text) {
      std::smatch m;
      if (l.mnemonic == "jal" && l.function != "main" && std::regex_match(l.operands, m, target) &&
          m[1] != l.function) {
        at.insert(l.address);
      }
    }
    return at;
  };
}

Rule FirstWord() {
  return [](const Binutils& b) { return std::set<std::uint32_t>{b.textBegin}; };
}

struct FixtureCase {
  const char* image;
  ConversionMode mode;
  std::vector<Rule> rules;            // the union of their places is the expected finding set
  std::vector<std::string> mentions;  // each is in some finding's message
};

const char* const kJumpThroughRegister = R"(jr (?!ra$).*)";
const char* const kStopsTheChip = R"((teq|tne|tge|tgeu|tlt|tltu)i?( .*)?|break.*|syscall.*)";

std::vector<FixtureCase> FixtureCases() {
  const auto merge = ConversionMode::Merge, join = ConversionMode::Join;
  std::vector<FixtureCase> cases = {
      {"string", merge, {Relocations("R_MIPS_LO16")}, {"string constants in .rodata"}},
      {"statics", merge, {Relocations("R_MIPS_LO16")}, {"in .data", "in .bss", "seed", "total"}},
      {"jumptable", merge, {Relocations("R_MIPS_LO16"), Instructions(kJumpThroughRegister)},
       {".rodata", "-fno-jump-tables"}},
      {"smalldata", merge, {Relocations("R_MIPS_GPREL16")}, {"$gp"}},
      {"tailcall", merge, {Instructions("j .*")}, {"absolute jump to step", "-fno-optimize-sibling-calls"}},
      {"elsewhere", merge, {CallsOutsideText()}, {"calls far at", "calls __divdi3 at"}},
      {"computed", merge, {Relocations("R_MIPS_LO16"), Instructions(kJumpThroughRegister)},
       {"own .text"}},
      {"traps", merge, {Instructions(kStopsTheChip)}, {"trap", "system call"}},
      {"pic", merge, {Relocations("R_MIPS_GOT16"), Relocations("R_MIPS_CALL16")},
       {"global offset table", "-mno-abicalls"}},
      {"blocks", merge, {}, {}},
      {"blocks", join, {CallsBetweenJoinBlocks()}, {"calls helper at", "Use Merge"}},
      {"ahead", merge, {}, {}},
      {"ahead", join, {FirstWord(), CallsBetweenJoinBlocks()},
       {"come before the first function", "which a Join listing leaves out"}},
      {"clean-Os", merge, {}, {}},
      {"clean-O2", merge, {}, {}},
      // Clean with the recipe as it is; each of its flags undone, each mistake shows.
      {"recipe", merge, {}, {}},
      {"recipe-undone", merge,
       {Relocations("R_MIPS_LO16"), Instructions(kJumpThroughRegister), Instructions("j .*"),
        Instructions(kStopsTheChip)},
       {"-fno-jump-tables", "-fno-optimize-sibling-calls", "trap"}},
      // GCC loads every floating constant from .rodata; the soft-float helpers come from libgcc,
      // outside the text, in these images.
      {"floats", merge, {Relocations("R_MIPS_LO16"), CallsOutsideText()}, {"constants in .rodata"}},
  };
#ifdef CHECK_CLANG_FIXTURES
  // The clang recipe keeps the same guarantees, and its floating constants are code.
  cases.push_back({"clang-recipe", merge, {}, {}});
  cases.push_back({"clang-recipe-undone", merge,
                   {Relocations("R_MIPS_LO16"), Instructions(kJumpThroughRegister), Instructions(kStopsTheChip)},
                   {"-fno-jump-tables", "trap"}});
  cases.push_back({"clang-floats", merge, {CallsOutsideText()}, {"calls __mulsf3 at"}});
  // The global is data either way, but reached through $gp only without -G0 -mno-gpopt.
  cases.push_back({"clang-smalldata", merge, {Relocations("R_MIPS_LO16")}, {"in .bss"}});
  cases.push_back({"clang-smalldata-undone", merge, {Relocations("R_MIPS_GPREL16")}, {"$gp"}});
  // Clang joins an if and its else with an absolute J; the toolkit's clang step makes it a B.
  cases.push_back({"clangraw-branches", merge, {Instructions("j .*"), CallsOutsideText()}, {"absolute jump"}});
  cases.push_back({"clang-branches", merge, {CallsOutsideText()}, {"calls __divdi3 at"}});
#endif
  return cases;
}

void ExpectFindingsWhereBinutilsShows(const std::string& image, const FixtureCase& c) {
  const auto loaded = LoadCheckImage(image, c.mode);
  ASSERT_TRUE(loaded) << image;
  const Binutils binutils = AskBinutils(image, loaded->input);
  std::set<std::uint32_t> expected;
  for (const Rule& rule : c.rules) expected.merge(rule(binutils));
  if (!c.rules.empty()) {
    EXPECT_FALSE(expected.empty()) << "the fixture no longer shows its mistake";
  }

  const auto findings = CheckCFunction(loaded->input);
  std::set<std::uint32_t> found;
  std::string messages;
  for (const CheckFinding& f : findings) {
    found.insert(f.address);
    messages += ToHexWord(f.address) + ": " + f.instruction + ": " + f.message + "\n";
    // The instruction is named as objdump names it.
    for (const Line& l : binutils.text) {
      if (l.address == f.address) {
        EXPECT_EQ(f.instruction.substr(0, f.instruction.find(' ')), l.mnemonic);
      }
    }
  }
  EXPECT_EQ(found, expected) << messages;
  for (const std::string& m : c.mentions) EXPECT_NE(messages.find(m), std::string::npos) << m << "\n" << messages;
}

TEST(CheckFixtures, FindingsAtTheAddressesBinutilsShows) {
#ifndef CHECK_FIXTURES
  GTEST_SKIP() << "the mipsel cross tools are not installed";
#else
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(std::string(c.image) + (IsMerge(c.mode) ? " (Merge)" : " (Join)"));
    ExpectFindingsWhereBinutilsShows(std::string(CHECK_FIXTURES) + "/" + c.image, c);
  }
#endif
}

// cfconv-cli --check: one "SOURCE: ADDRESS: warning:" line per finding, the same places, and
// the exit status says whether anything was found.
TEST(CheckFixtures, ThroughTheCommandLine) {
#if !defined(CHECK_FIXTURES) || !defined(CFCONV_CLI)
  GTEST_SKIP() << "the mipsel cross tools are not installed";
#else
  std::vector<FixtureCase> cases = FixtureCases();
#ifdef TAPSENSE_IMAGE
  cases.push_back({TAPSENSE_IMAGE, ConversionMode::Merge, {}, {}});
  cases.push_back({TAPSENSE_IMAGE, ConversionMode::Join, {CallsBetweenJoinBlocks()}, {}});
#endif
  for (const FixtureCase& c : cases) {
    const std::string image = c.image[0] == '/' ? c.image : std::string(CHECK_FIXTURES) + "/" + c.image;
    SCOPED_TRACE(image + (IsMerge(c.mode) ? " (Merge)" : " (Join)"));
    const auto loaded = LoadCheckImage(image, c.mode);
    ASSERT_TRUE(loaded);
    const Binutils binutils = AskBinutils(image, loaded->input);
    std::set<std::uint32_t> expected;
    for (const Rule& rule : c.rules) expected.merge(rule(binutils));

    const auto run = RunCommand(std::string(CFCONV_CLI) + (IsMerge(c.mode) ? " --merge" : " --join") +
                                " --check " + image + " 2>&1");
    std::set<std::uint32_t> found;
    const std::regex line("^cfconv-cli: " + image + R"(: ([0-9A-F]{8}): warning: \S.*$)");
    std::istringstream lines(run.output);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (std::regex_match(l, m, line)) found.insert(Hex(m[1]));
    }
    EXPECT_EQ(found, expected) << run.output;
    EXPECT_EQ(run.exitCode, expected.empty() ? 0 : 1) << run.output;
  }
#endif
}

// An image with line records: each finding names its C line beside the address, in cfconv-cli's
// lines and in the pane's (--log): the line of the C that made the instruction.
TEST(CheckFixtures, FindingsNameTheirCLineWhenTheImageHasLineRecords) {
#if !defined(CHECK_FIXTURES) || !defined(CFCONV_CLI)
  GTEST_SKIP() << "the mipsel cross tools are not installed";
#else
  const std::string image = std::string(CHECK_FIXTURES) + "/traps-lines";
  const auto run = RunCommand(std::string(CFCONV_CLI) + " --merge --check " + image + " 2>&1");
  const std::regex line("^cfconv-cli: " + image + R"(: [0-9A-F]{8} \(traps\.c:([0-9]+)\): warning: (\w+)[ :].*$)");
  // traps.c: __builtin_trap() on line 3, the system call on line 4, the division on line 5.
  const std::map<std::string, std::string> lineOf = {{"tlti", "3"}, {"syscall", "4"}, {"teq", "5"}};
  std::istringstream lines(run.output);
  std::set<std::string> named;
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    ASSERT_TRUE(lineOf.count(m[2].str())) << l;
    EXPECT_EQ(m[1].str(), lineOf.at(m[2].str())) << l;
    named.insert(m[2].str());
  }
  EXPECT_EQ(named.size(), 3u) << run.output;
  const auto log = RunCommand(std::string(CFCONV_CLI) + " --merge --log " + image + " - 2>&1 >/dev/null");
  EXPECT_EQ(std::regex_search(log.output, std::regex(R"('  warning: [0-9A-F]{8} \(traps\.c:[0-9]+\): )")), true)
      << log.output;
  // Without line records the same findings name their addresses alone.
  const auto plain = RunCommand(std::string(CFCONV_CLI) + " --merge --check " + std::string(CHECK_FIXTURES) +
                                "/traps 2>&1");
  EXPECT_EQ(plain.output.find("traps.c"), std::string::npos) << plain.output;
#endif
}

// The module image is clean in Merge; in Join its calls between functions are reported.
TEST(CheckFixtures, ModuleImage) {
#if !defined(TAPSENSE_IMAGE) || !defined(CHECK_FIXTURES)
  GTEST_SKIP() << "the module image is not built";
#else
  ExpectFindingsWhereBinutilsShows(TAPSENSE_IMAGE, {"tapsense", ConversionMode::Merge, {}, {}});
  ExpectFindingsWhereBinutilsShows(TAPSENSE_IMAGE, {"tapsense", ConversionMode::Join,
                                                    {CallsBetweenJoinBlocks()}, {"calls Delay at"}});
#endif
}

}  // namespace
}  // namespace cfconv::testing

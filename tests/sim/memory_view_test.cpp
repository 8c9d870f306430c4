// Memory is what the listing says: a load of any word of a loaded block, through kseg0 or kseg1,
// at any width, gives the listing's bytes, also of the words the emulator must not run as they
// are (floating point, Random, rdhwr, core-timer accesses); running such a word still does what
// the chip does with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "mips/decoder.h"
#include "sim_test_util.h"

namespace cfsim {
namespace {

using namespace mipsword;

constexpr std::uint32_t kKseg1 = 0x20000000;  // added to a kseg0 address

// Words the loader treats as other than plain instructions, one of each form.
const std::vector<std::uint32_t> kLoaderForms = {
    0x40024800,  // mfc0 v0, $9: a read of Count
    0x40824800,  // mtc0 v0, $9: a write of Count
    0x40080800,  // mfc0 t0, $1: Random
    0x7C02103B,  // rdhwr v0, $2: the cycle counter
    0x46000000,  // add.s
    0x44020000,  // mfc1 v0, $f0
    0x44800000,  // mtc1 zero, $f0
    0x45000003,  // bc1f
    0x45010003,  // bc1t
    0x45200003,  // bc1any2
    0x45400003,  // bc1any4
    0xC6240004,  // lwc1
    0xD6240008,  // ldc1
    0xE6240004,  // swc1
    0xF6240008,  // sdc1
    0x4C850001,  // ldxc1 (COP1X)
    0x00A01001,  // movf
    0xC62D8C21,  // lwc1, as a float table holds it
    0x03E00008,  // jr ra, and then a COP1 branch in its delay slot
    0x45000001,
};

// One word of every major opcode, the loader's forms, and random words among which those forms
// turn up now and then.
std::vector<std::uint32_t> TableWords(unsigned seed) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t op = 0; op < 64; ++op) words.push_back(op << 26 | 0x01A5C3E7u);
  words.insert(words.end(), kLoaderForms.begin(), kLoaderForms.end());
  std::mt19937 random(seed);
  for (int i = 0; i < 1024; ++i) {
    const auto word = static_cast<std::uint32_t>(random());
    words.push_back(word % 16 == 0 ? kLoaderForms[word / 16 % kLoaderForms.size()] : word);
  }
  return words;
}

// A block of readers (read32, read16 and read8 load from the address in a0), then a function
// that holds the table as the toolkit's macros keep one: a bal over it to code that returns $ra,
// the table's address wherever the block lies.
struct TableBlock {
  ListingBlock block;
  std::uint32_t load = kDefaultLoadAddress;
};

TableBlock MakeTableBlock(const std::vector<std::uint32_t>& table, std::uint32_t load = kDefaultLoadAddress) {
  TableBlock t;
  t.load = load;
  t.block.name = "tables";
  std::vector<std::uint32_t>& words = t.block.words;
  auto function = [&](const char* name, std::initializer_list<std::uint32_t> body) {
    t.block.functions.push_back(ListingFunction{name, static_cast<std::uint32_t>(words.size()), 1});
    words.insert(words.end(), body);
  };
  function("read32", {Lw(v0, 0, a0), kJrRa, kNop});
  function("read16", {Lhu(v0, 0, a0), kJrRa, kNop});
  function("read8", {Lbu(v0, 0, a0), kJrRa, kNop});
  function("table", {Move(t1, ra), 0x04110000u | static_cast<std::uint32_t>(table.size() + 1) /* bal over it */, kNop});
  words.insert(words.end(), table.begin(), table.end());
  words.insert(words.end(), {Move(v0, ra), 0x01200008 /* jr t1 */, kNop});
  return t;
}

std::unique_ptr<Machine> Load(const TableBlock& t) {
  MachineConfig config;
  config.loadAddress = t.load;
  auto made = Machine::Create(t.block, config);
  EXPECT_TRUE(made) << made.error().message;
  return made ? std::move(*made) : nullptr;
}

// Every byte, halfword and word of the table, through both segments.
void ExpectTableReadsBack(Machine& m, const std::vector<std::uint32_t>& table) {
  const CallResult found = m.Call("table", {});
  ASSERT_TRUE(found.Returned()) << FaultOf(found);
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::uint32_t segment : {0u, kKseg1}) {
      const std::uint32_t at = found.v0 + segment + static_cast<std::uint32_t>(4 * i);
      auto read = [&](const char* reader, std::uint32_t address) {
        CallResult r = m.Call(reader, {CallArg{false, address}});
        EXPECT_TRUE(r.Returned()) << FaultOf(r);
        return r.v0;
      };
      ASSERT_EQ(read("read32", at), table[i]) << "word " << i << " at " << std::hex << at;
      for (std::uint32_t half = 0; half < 2; ++half)
        ASSERT_EQ(read("read16", at + 2 * half), table[i] >> 16 * half & 0xFFFF) << "word " << i << " at " << std::hex << at;
      for (std::uint32_t byte = 0; byte < 4; ++byte)
        ASSERT_EQ(read("read8", at + byte), table[i] >> 8 * byte & 0xFF) << "word " << i << " at " << std::hex << at;
    }
  }
}

// Also tables across page edges and at the end of flash.
TEST(MemoryView, EveryWordOfATableReadsBackAtEveryWidthInBothSegments) {
  for (auto [seed, load] : {std::pair{1u, kDefaultLoadAddress}, {2u, 0x9D041F04u}, {3u, 0x9D07D000u}}) {
    const std::vector<std::uint32_t> table = TableWords(seed);
    const TableBlock t = MakeTableBlock(table, load);
    auto m = Load(t);
    ASSERT_NE(m, nullptr);
    ExpectTableReadsBack(*m, table);
  }
}

// The same words kept in a table and run as code in one block: the code does what the chip
// does (a Count that runs, also in delay slots; a stop with the word's meaning), and the table
// reads back as the listing has it before and after.
TEST(MemoryView, WordsRunAsCodeBesideTheirCopiesInATable) {
  const std::vector<std::uint32_t> table = kLoaderForms;
  TableBlock t = MakeTableBlock(table);
  std::vector<std::uint32_t>& words = t.block.words;
  auto function = [&](const char* name, std::initializer_list<std::uint32_t> body) {
    t.block.functions.push_back(ListingFunction{name, static_cast<std::uint32_t>(words.size()), 1});
    words.insert(words.end(), body);
  };
  // Count written at instruction 0, read at 2 and in the delay slot of the return: once in a
  // function, and once where no function leads (called by its address), so that its reads keep
  // their words until they run.
  const std::initializer_list<std::uint32_t> timer = {0x40844800 /* mtc0 a0, $9 */, kNop, 0x40024800 /* mfc0 v0, $9 */,
                                                       kJrRa, 0x40034800 /* mfc0 v1, $9 */};
  const auto listed = static_cast<std::uint32_t>(words.size());
  function("timer", timer);
  const auto hidden = static_cast<std::uint32_t>(words.size());
  words.insert(words.end(), timer);
  const std::uint32_t guarded[] = {0x40080800, 0x7C02103B, 0x46000000, 0x44800000, 0x45010003, 0xD6240008,
                                   0x4C850001, 0x00A01001, 0xC62D8C21};
  struct Victim {
    std::string name;
    std::uint32_t word;
    std::uint32_t at;
  };
  std::vector<Victim> victims;
  for (std::uint32_t w : guarded) {
    victims.push_back({"plain_" + std::to_string(victims.size()), w, static_cast<std::uint32_t>(words.size())});
    function(victims.back().name.c_str(), {w, kJrRa, kNop});
    // In the delay slot of a branch, and of a jr (the one pair the emulator cannot translate).
    victims.push_back({"branch_" + std::to_string(victims.size()), w, static_cast<std::uint32_t>(words.size()) + 1});
    function(victims.back().name.c_str(), {0x10000002 /* b +2 */, w, kNop, kJrRa, kNop});
    victims.push_back({"jr_" + std::to_string(victims.size()), w, static_cast<std::uint32_t>(words.size()) + 1});
    function(victims.back().name.c_str(), {kJrRa, w});
  }
  auto m = Load(t);
  ASSERT_NE(m, nullptr);
  ExpectTableReadsBack(*m, table);
  for (int round = 0; round < 2; ++round) {  // a kept read of Count runs as itself first, then as a NOP
    for (std::uint32_t entry : {t.load + 4 * listed, t.load + 4 * hidden}) {
      CallResult r = m->Call(entry, {CallArg{false, 0xFFFFFFFF}});
      ASSERT_TRUE(r.Returned()) << FaultOf(r);
      EXPECT_EQ(r.v0, 0u);
      EXPECT_EQ(r.v1, 1u);
      EXPECT_EQ(r.instructions, 5u);
    }
  }
  for (const Victim& v : victims) {
    const CallResult r = m->Call(v.name, {});
    ASSERT_FALSE(r.Returned()) << v.name;
    char where[64];
    std::snprintf(where, sizeof where, "at 0x%08X in %s: %08X ", t.load + 4 * v.at, v.name.c_str(), v.word);
    EXPECT_NE(FaultOf(r).find(where), std::string::npos) << FaultOf(r);
    const char* meaning = mips::Decode(v.word, 0).kind == mips::Kind::Coprocessor1
                              ? "coprocessor unusable: this chip has no floating-point unit"
                          : v.word == 0x40080800 ? "reserved coprocessor 0 register: this chip has no TLB"
                                                 : "rdhwr of the cycle counter";
    EXPECT_EQ(FaultOf(r).rfind(meaning, 0), 0u) << FaultOf(r);
  }
  ExpectTableReadsBack(*m, table);
}

}  // namespace
}  // namespace cfsim

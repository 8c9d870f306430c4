// The fault texts alone: a block layout, a CPU as a fault left it, and what a failed call says.
#include "engine/fault_text.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/block_layout.h"
#include "engine/memory_map.h"
#include "mips/decoder.h"
#include "mips_words.h"

namespace cfsim {
namespace {

using namespace mipsword;

// The word carries register 25 (t9) in its rs field: 25 << 21 is 0x03200000, and the low 8 selects
// jr.
constexpr std::uint32_t kJrT9 = 0x03200008;
constexpr std::uint32_t kMfc0Random = 0x40020800;  // mfc0 v0, $1

// Holds the state a FaultText draws on. Tests change guardSites and codePlace after construction
// and expect the messages to follow, so text has to see these very members. It is declared last
// because its initializer uses the three above it.
struct Fixture {
  BlockLayout layout;
  CodePlaceLookup codePlace;
  std::vector<std::uint32_t> guardSites;
  std::array<std::uint32_t, 32> gpr{};
  FaultText text{layout, codePlace, guardSites};

  explicit Fixture(std::vector<ListingBlock> blocks) {
    layout = std::move(*BlockLayout::Place(std::move(blocks), kDefaultLoadAddress));
  }
  std::uint32_t Start(std::size_t block = 0) const { return layout.Places()[block].start; }
  // The CPU running the words from..to of the first block.
  FaultCpu Cpu(std::size_t from, std::size_t to, std::uint32_t pc = 0) const {
    // The lambda captures this, so a FaultCpu must not outlive its Fixture. Word indices become a
    // start address and a byte length: Cpu(2, 7) starts at 0x9D030008 and spans 20 bytes.
    return FaultCpu{[this](int r) { return gpr[static_cast<std::size_t>(r)]; }, pc, Start() + 4 * from,
                    static_cast<std::uint32_t>(4 * (to - from))};
  }
};

// With no functions given, messages fall back to the block's own name, as in "in far"; with them,
// they name the function, as in "in wide_add".
ListingBlock Block(std::string name, std::vector<std::uint32_t> words, std::vector<ListingFunction> functions = {}) {
  ListingBlock b;
  b.name = std::move(name);
  b.words = std::move(words);
  b.functions = std::move(functions);
  return b;
}

TEST(FaultText, SaysWhichInstructionFaultedAndWhy) {
  Fixture f({Block("wide", {Lw(t0, 1, a0), Sw(t0, 2, a1), Lw(v0, 4, a1), kMfc0Random, 0x0000000D, kJrRa, kNop},
                   {{"wide_add", 0, 0}})});
  f.gpr[a0] = 0xA0000000;
  f.gpr[a1] = 0;
  // Word 3, the mfc0, is the guard site. Exception 16 is expected to read differently there than
  // at word 4, the break.
  f.guardSites = {f.Start() + 12};
  struct Case {
    std::uint32_t number;
    std::uint32_t at;  // word index
    std::string text;
  } cases[] = {
      {12, 0, "address error on load: 0xA0000001 is not a multiple of 4, at 0x9D030000 in wide_add: 8C880001 lw t0, 1(a0)"},
      {13, 1, "address error on store: 0x00000002 is not a multiple of 4, at 0x9D030004 in wide_add: ACA80002 sw t0, 2(a1)"},
      {26, 2, "read of 0x00000004, a null pointer: the user segment 0x00000000-0x7FFFFFFF holds no memory on this chip, "
              "at 0x9D030008 in wide_add: 8CA20004 lw v0, 4(a1)"},
      {16, 3, "reserved coprocessor 0 register: this chip has no TLB, so no Random register ($1), at 0x9D03000C in "
              "wide_add: 40020800 mfc0 v0, $1"},
      {16, 4, "breakpoint: the code stopped itself (a break or sdbbp instruction, left by a debugging build or a "
              "compiler's trap for division by zero), at 0x9D030010 in wide_add: 0000000D break"},
      {99, 5, "CPU exception 99, at 0x9D030014 in wide_add: 03E00008 jr ra"},
  };
  for (const Case& c : cases) {
    std::uint32_t at = 0;
    // The run handed over begins at the faulting word itself, so its first instruction is the one
    // to blame. With a0 at 0xA0000000, the offset of 1 in word 0 gives the misaligned 0xA0000001.
    EXPECT_EQ(f.text.ExceptionText(c.number, f.Cpu(c.at, 7), &at), c.text);
    EXPECT_EQ(at, f.Start() + 4 * c.at) << c.text;
  }
}

TEST(FaultText, AFetchOutsideMemoryIsTheJumpThatWentThere) {
  Fixture f({Block("far", {Li(t9, 0x100), kJrT9, kNop})});
  f.gpr[t9] = 0x100;
  std::uint32_t at = 0;
  // The pc is already at 0x100, where there is no instruction to quote, so the blame goes back to
  // the jump in the run that just ended: word 1, ahead of its delay slot at word 2.
  EXPECT_EQ(f.text.ExceptionText(26, f.Cpu(0, 3, 0x100), &at),
            "execution went to 0x00000100, into the user segment 0x00000000-0x7FFFFFFF, which holds no memory on this "
            "chip (a null function pointer?), from the jump at 0x9D030004 in far: 03200008 jr t9");
  EXPECT_EQ(at, f.Start() + 4);
}

TEST(FaultText, AJumpInADelaySlotIsTheReservedInstruction) {
  Fixture f({Block("slot", {Beq(zero, zero, 2), kJrT9, kNop, kJrRa, kNop})});
  std::uint32_t at = 0;
  // The run covers just the beq and its slot. The text and the address must pick the second word,
  // the jump in the slot, not the branch that owns it.
  EXPECT_EQ(f.text.ExceptionText(20, f.Cpu(0, 2), &at),
            "reserved instruction: a jump or branch in the delay slot of the jump or branch before it, which this chip "
            "does not allow, at 0x9D030004 in slot: 03200008 jr t9");
  EXPECT_EQ(at, f.Start() + 4);
}

TEST(FaultText, NamesThePlaceByTheImagesRecordsOrTheListing) {
  // Each function's first number is the word it starts at, so word 1 belongs to main and no longer
  // to helper.
  Fixture f({Block("pair", {kNop, kJrRa, kNop}, {{"helper", 0, 0}, {"main", 1, 0}})});
  EXPECT_EQ(f.text.InstructionAt(f.Start() + 4), "at 0x9D030004 in main: 03E00008 jr ra");
  EXPECT_EQ(f.text.FunctionAt(kStubBase + kStubSize), "a host service stub");
  EXPECT_EQ(f.text.FunctionAt(kFlashBase + 0x200), "");
  // Once the lookup gives a place, its text goes in parentheses and replaces the listing's "in
  // main".
  f.codePlace = [](std::uint32_t) {
    CodePlace place;
    place.text = "app.c:11 in main";
    return std::optional<CodePlace>(place);
  };
  EXPECT_EQ(f.text.InstructionAt(f.Start() + 4), "at 0x9D030004 (app.c:11 in main): 03E00008 jr ra");
}

TEST(FaultText, SaysWhyAnAddressHasNoMemory) {
  const mips::Instruction load = mips::Decode(Lw(v0, 0, a0), 0);
  const mips::Instruction small = mips::Decode(Lw(v0, 8, static_cast<Reg>(28)), 0);
  // The cases hold references, so load and small must outlive the array. Both decode as lw: the
  // store flag alone chooses between "read of" and "store to". For 0xA0020000, the offset 0x20000
  // is exactly 128 KB, the first byte past RAM.
  struct Case {
    const mips::Instruction& ins;
    std::uint32_t address;
    bool store;
    std::string text;
  } cases[] = {
      {small, 0x80000008, false, "read of 0x80000008 relative to $gp: small data through $gp: the code was built without -G0"},
      {load, 0x9D000010, true, "store to 0x9D000010, a store into program flash, which only the interpreter writes"},
      {load, 0x9D000024, false,
       "read of 0x9D000024, which is neither a loaded block nor the interpreter's table: an absolute address into the "
       "image (host table slot 0x24, which this host does not provide)"},
      {load, 0xA0020000, false, "read of 0xA0020000, beyond the end of RAM (128 KB)"},
      {load, 0x00012345, false,
       "read of 0x00012345, a wild pointer: the user segment 0x00000000-0x7FFFFFFF holds no memory on this chip"},
      {load, 0xC0000000, true, "store to 0xC0000000, which is not in kseg0 or kseg1: no memory is mapped there on this chip"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultText::MemoryFault(c.ins, c.address, c.store), c.text);
}

TEST(FaultText, ExecutionLeavingABlockNamesTheBlockItReached) {
  // The first block is two words, 8 bytes, so an address 12 bytes from its start already lies in
  // the second.
  Fixture f({Block("first", {kNop, kNop}), Block("second", {kNop, kJrRa, kNop})});
  EXPECT_EQ(f.text.ExecutionLeftText(0, f.Start() + 12, std::nullopt),
            "execution left block first into block second at 0x9D03000C: the blocks of a Join listing cannot call "
            "each other");
  EXPECT_EQ(f.text.ExecutionLeftText(0, kFlashBase + 0x7F000, std::nullopt),
            "execution went to 0x9D07F000, into program flash outside the loaded blocks (a call to a function no "
            "loaded block holds?)");
  EXPECT_EQ(f.text.WhereExecutionWent(kOptionsAddress, std::nullopt),
            "execution went to " + Hex32(kOptionsAddress) +
                ", into host data (a table slot that holds a variable's address, not a service)");
}

}  // namespace
}  // namespace cfsim

// Listings compiled from C for these tests: a Merge listing whose text section begins with a
// static helper, run at a load address of its own (the block holds the helper's words ahead of
// main's, and the entry word counts from them), and Join blocks with main between them.
#include "engine/machine.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace cfsim {
namespace {

#ifdef HELPER_FIRST_MERGE
TEST(HelperFirst, MergeBlockHoldsTheHelperAndEntersAtMain) {
  auto listing = ReadListingFile(HELPER_FIRST_MERGE);
  ASSERT_TRUE(listing.has_value()) << listing.error().message;
  ASSERT_EQ(listing->blocks.size(), 1u);
  const ListingBlock& block = listing->blocks[0];
  ASSERT_EQ(block.functions.size(), 1u);
  EXPECT_EQ(block.functions[0].name, "main");
  EXPECT_GT(block.functions[0].wordOffset, 0u);  // the helper's words come first
  EXPECT_EQ(block.entryWord, block.functions[0].wordOffset);

  for (std::uint32_t load : {0x9D010000u, 0x9D023454u}) {
    MachineConfig config;
    config.loadAddress = load;
    auto made = Machine::Create(block, config);
    ASSERT_TRUE(made) << made.error().message;
    std::unique_ptr<Machine> machine = std::move(*made);
    CallResult r = machine->Call("first", {CallArg{true, 1000000007}, CallArg{true, -5}});
    ASSERT_TRUE(r.Returned()) << FaultOf(r);
    EXPECT_EQ(r.Result64(), 3000000016);
  }
}

// A call from one Join block to another names the block it aimed at, also when main lay between
// the two in the image (its words are not in the listing, so the distance of the call is longer
// than the blocks' own).
TEST(JoinCalls, NameTheBlockAimedAtAcrossMain) {
  auto listing = ReadListingFile(ACROSS_MAIN_JOIN);
  ASSERT_TRUE(listing.has_value()) << listing.error().message;
  ASSERT_EQ(listing->blocks.size(), 4u);
  const std::pair<const char*, const char*> calls[] = {{"other", "helper"}, {"later", "twice"}};
  for (std::uint32_t load : {0x9D030000u, 0x9D041234u}) {
    MachineConfig config;
    config.loadAddress = load;
    auto made = Machine::Create(listing->blocks, config);
    ASSERT_TRUE(made) << made.error().message;
    for (const auto& [caller, callee] : calls) {
      CallResult r = (*made)->Call(caller, {CallArg{true, 5}});
      EXPECT_NE(FaultOf(r).find(std::string("execution left block ") + caller + " into block " + callee + " at 0x"),
                std::string::npos)
          << FaultOf(r);
      EXPECT_NE(FaultOf(r).find(": the blocks of a Join listing cannot call each other"), std::string::npos);
    }
  }
}
#else
TEST(HelperFirst, NeedsTheCrossCompiler) { GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: no image to convert"; }
#endif

}  // namespace
}  // namespace cfsim

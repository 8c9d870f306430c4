// The GCC path's rewrite of floating constants into the code, on assembly as GCC 12 writes it.
// What the rewritten code computes is tested by running it (the float fixture in examples_test);
// here the forms of the loads: plain, in delay slots, through equates, and the ones left alone.
#include <gtest/gtest.h>

#include <string>

#include "inline_constants.h"

namespace {

using cfconst::InlineConstants;

// A function body in GCC's frame, and a pool after it.
std::string Function(const std::string& body, const std::string& pool) {
  return "\t.text\n\t.align\t2\n\t.globl\tf\n\t.ent\tf\nf:\n\t.set\tnoreorder\n\t.set\tnomacro\n" + body +
         "\t.set\tmacro\n\t.set\treorder\n\t.end\tf\n\t.size\tf, .-f\n" + pool;
}

const std::string kHalf = "\t.section\t.rodata.cst4,\"aM\",@progbits,4\n\t.align\t2\n$LC0:\n\t.word\t1056964608\n";
const std::string k254 =
    "\t.section\t.rodata.cst8,\"aM\",@progbits,8\n\t.align\t3\n$LC1:\n\t.word\t-2061584302\n\t.word\t1074024939\n";

TEST(InlineConstantsTest, TurnsEachLoadIntoTheFewestImmediateLoadsAndDropsThePool) {
  const std::string in = Function(
      "\tlui\t$2,%hi($LC1)\n"
      "\tlw\t$6,%lo($LC1)($2)\n"
      "\tlw\t$7,%lo($LC1+4)($2)\n"
      "\tlui\t$3,%hi($LC0)\n"
      "\tlw\t$5,%lo($LC0)($3)\n"
      "\tjr\t$31\n"
      "\tnop\n",
      k254 + kHalf + "\t.section\t.note.GNU-stack,\"\",@progbits\n");
  const auto out = InlineConstants(in);
  EXPECT_EQ(out.loads, 3);
  EXPECT_EQ(out.constants, 2);
  EXPECT_TRUE(out.kept.empty());
  EXPECT_EQ(out.text, Function(
                          "\tlui\t$6,0x851e\n"
                          "\tori\t$6,$6,0xb852\n"
                          "\tlui\t$7,0x4004\n"
                          "\tori\t$7,$7,0x51eb\n"
                          "\tlui\t$5,0x3f00\n"
                          "\tjr\t$31\n"
                          "\tnop\n",
                          "\t.section\t.note.GNU-stack,\"\",@progbits\n"));
}

TEST(InlineConstantsTest, WordsOfOneInstructionStayInTheirDelaySlot) {
  // -0.0 and INFINITY: zero, a lui, and small values (addiu, ori) are one instruction each.
  const std::string pool =
      "\t.section\t.rodata.cst8,\"aM\",@progbits,8\n\t.align\t3\n$LC3:\n\t.word\t0\n\t.word\t-2147483648\n"
      "\t.align\t3\n$LC4:\n\t.word\t-5\n\t.word\t40000\n";
  const auto out = InlineConstants(Function(
      "\tlui\t$2,%hi($LC3)\n\tlw\t$3,%lo($LC3+4)($2)\n\tjr\t$31\n\tlw\t$2,%lo($LC3)($2)\n"
      "\tlui\t$8,%hi($LC4)\n\tlw\t$9,%lo($LC4)($8)\n\tlw\t$10,%lo($LC4+4)($8)\n",
      pool));
  EXPECT_EQ(out.text, Function("\tlui\t$3,0x8000\n\tjr\t$31\n\tmove\t$2,$0\n"
                               "\taddiu\t$9,$0,-5\n\tori\t$10,$0,0x9c40\n",
                               ""));
}

TEST(InlineConstantsTest, ALoadInADelaySlotStartsBeforeTheBranch) {
  // The call reads neither $7 nor anything the lui writes: lui before it, ori in the slot. The
  // lui of %hi in a slot becomes a nop, so that the slot keeps an instruction.
  const auto out = InlineConstants(Function(
      "\tlui\t$2,%hi($LC1)\n"
      "\tlw\t$6,%lo($LC1)($2)\n"
      "$L3:\n"
      "\tjal\t__muldf3\n"
      "\tlw\t$7,%lo($LC1+4)($2)\n"
      "\n"
      "\tbne\t$2,$0,$L3\n"
      "\tlui\t$4,%hi($LC1)\n",
      k254));
  EXPECT_EQ(out.text, Function("\tlui\t$6,0x851e\n"
                               "\tori\t$6,$6,0xb852\n"
                               "$L3:\n"
                               "\tlui\t$7,0x4004\n"
                               "\tjal\t__muldf3\n"
                               "\tori\t$7,$7,0x51eb\n"
                               "\n"
                               "\tbne\t$2,$0,$L3\n"
                               "\tnop\n",
                               ""));
}

TEST(InlineConstantsTest, ABranchThatReadsTheRegisterOrIsLikelyGetsTheWordThroughAt) {
  const std::string pool = "\t.section\t.rodata.cst4,\"aM\",@progbits,4\n\t.align\t2\n$LC0:\n\t.word\t1076258406\n";
  for (const std::string branch : {"beq\t$5,$0,$L2", "beql\t$4,$0,$L2", "jalr\t$5", "bal\t$L2"}) {
    const std::string target = branch.rfind("bal", 0) == 0 ? "$31" : "$5";
    const auto out = InlineConstants(Function("\tlui\t$2,%hi($LC0)\n\t" + branch + "\n\tlw\t" + target +
                                                  ",%lo($LC0)($2)\n$L2:\n\tjr\t$31\n\tnop\n",
                                              pool));
    EXPECT_EQ(out.text, Function("\t.set\tnoat\n\tlui\t$1,0x4026\n\t" + branch + "\n\tori\t" + target +
                                     ",$1,0x6666\n\t.set\tat\n$L2:\n\tjr\t$31\n\tnop\n",
                                 ""))
        << branch;
  }
}

TEST(InlineConstantsTest, FollowsEquatesIntoOtherEntries) {
  // GCC gives a float constant that is the high word of a double one the double's label + 4.
  const std::string pool = "\t.section\t.rodata.cst8,\"aM\",@progbits,8\n\t.align\t3\n$LC8:\n\t.word\t0\n"
                           "\t.word\t1069547520\n\t$LC11 = $LC8+4\n";
  const auto out = InlineConstants(Function(
      "\tlui\t$2,%hi($LC11)\n\tlw\t$20,%lo($LC11)($2)\n\tlui\t$4,%hi($LC8)\n\tlw\t$6,%lo($LC8)($4)\n", pool));
  EXPECT_EQ(out.text, Function("\tlui\t$20,0x3fc0\n\tmove\t$6,$0\n", ""));
}

TEST(InlineConstantsTest, KeepsAConstantUsedInAnyOtherWay) {
  // Its address taken: the code reads it through a pointer, so the pool entry and every use of
  // it stay for the data step to name; the other constant goes into the code all the same.
  const std::string in = Function(
      "\tlui\t$2,%hi($LC0)\n\taddiu\t$4,$2,%lo($LC0)\n\tlui\t$3,%hi($LC1)\n\tlw\t$6,%lo($LC1)($3)\n", kHalf + k254);
  const auto out = InlineConstants(in);
  ASSERT_EQ(out.kept, std::vector<std::string>{"$LC0"});
  EXPECT_EQ(out.text, Function("\tlui\t$2,%hi($LC0)\n\taddiu\t$4,$2,%lo($LC0)\n\tlui\t$6,0x851e\n\tori\t$6,$6,0xb852\n",
                               kHalf));
}

TEST(InlineConstantsTest, LeavesASectionSwitchThatALaterPreviousNeeds) {
  // .previous returns to the section before the last switch: with the pool's switch gone it
  // would return to another one, so the (now empty) switch stays.
  const std::string tail = "\t.section\t.rodata.cst4,\"aM\",@progbits,4\n\t.align\t2\n$LC0:\n\t.word\t1056964608\n"
                           "\t.section\t.mdebug.abi32\n\t.previous\n\t.word\t7\n";
  const auto out = InlineConstants(Function("\tlui\t$3,%hi($LC0)\n\tlw\t$5,%lo($LC0)($3)\n", tail));
  EXPECT_EQ(out.text, Function("\tlui\t$5,0x3f00\n",
                               "\t.section\t.rodata.cst4,\"aM\",@progbits,4\n\t.section\t.mdebug.abi32\n"
                               "\t.previous\n\t.word\t7\n"));
}

TEST(InlineConstantsTest, TakesGccsConstantsFromReadOnlyDataBesideStringsAndTables) {
  // Without -fmerge-constants (-O0) GCC keeps them in .rdata, beside its strings ($LC labels
  // too) and the program's own tables, which stay.
  const std::string data = "\t.rdata\n\t.align\t2\n$LC0:\n\t.ascii\t\"Hello\\000\"\n\t.align\t2\n$LC1:\n"
                           "\t.word\t1056964608\n\t.align\t2\ntable:\n\t.word\t7\n";
  const auto out = InlineConstants(Function(
      "\tlui\t$2,%hi($LC1)\n\tlw\t$5,%lo($LC1)($2)\n\tlui\t$4,%hi($LC0)\n\taddiu\t$4,$4,%lo($LC0)\n"
      "\tlui\t$3,%hi(table)\n\tlw\t$6,%lo(table)($3)\n",
      data));
  EXPECT_EQ(out.kept, std::vector<std::string>{"$LC0"});
  EXPECT_EQ(out.text, Function("\tlui\t$5,0x3f00\n\tlui\t$4,%hi($LC0)\n\taddiu\t$4,$4,%lo($LC0)\n"
                               "\tlui\t$3,%hi(table)\n\tlw\t$6,%lo(table)($3)\n",
                               "\t.rdata\n\t.align\t2\n$LC0:\n\t.ascii\t\"Hello\\000\"\n\t.align\t2\ntable:\n"
                               "\t.word\t7\n"));
}

TEST(InlineConstantsTest, AssemblyWithoutConstantsComesBackUnchanged) {
  const std::string in = Function("\tlui\t$2,%hi(table)\n\tlw\t$2,%lo(table)($2)\n\tjr\t$31\n\tnop\n",
                                  "\t.section\t.rodata\n\t.align\t2\ntable:\n\t.word\t1\n");
  const auto out = InlineConstants(in);
  EXPECT_EQ(out.text, in);
  EXPECT_EQ(out.loads, 0);
  EXPECT_EQ(out.constants, 0);
}

}  // namespace

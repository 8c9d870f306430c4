// Floating constants written into the code of GCC's MIPS assembly.
//
// GCC 12 keeps every floating constant other than zero in a constant pool (.rodata.cst4,
// .rodata.cst8; .rdata at -O0, as $LC labels) and loads it with a lui of the constant's %hi
// and a lw of its %lo:
//
//     lui   $2,%hi($LC0)              ->   (removed)
//     lw    $5,%lo($LC0)($2)          ->   lui   $5,0x3f00
//
// A CFunction cannot hold data, so the add_cfunction's GCC path compiles each C source to
// assembly and gives it to InlineConstants, which turns each such load into the immediate
// loads of the word (one instruction, or lui and ori) and drops the pool's entry. A load in a
// branch delay slot that needs two instructions moves before the branch when the branch
// neither reads nor writes its register and is not a branch-likely; otherwise the two go
// before the branch into $at and the slot copies $at. A constant used in any other way (its
// address taken, a table of them) stays in the pool, for the data step to name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cfconst {

struct InlinedText {
  std::string text;              // the assembly, unchanged when there was nothing to do
  int loads = 0;                 // lw instructions turned into immediate loads
  int constants = 0;             // pool entries dropped
  std::vector<std::string> kept; // pool entries left in place, by label
};

InlinedText InlineConstants(std::string_view assembly);

}  // namespace cfconst

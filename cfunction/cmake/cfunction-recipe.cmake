# The compiler and linker flags of a CFunction, shared by add_cfunction and the toolkit's own
# runtime. Included where the flags are needed (a function's scope or a folder's).
# The recipe. Why each flag is needed:
#  -march=mips32r2 -EL -mabi=32: the PIC32MX core, little-endian, o32 calling convention;
#  -msoft-float: the core has no FPU, and no float instruction may appear;
#  -mno-abicalls -fno-pic: no $gp-relative calls through a GOT (there is no GOT in a CFunction);
#  -G0 -mno-gpopt: no small-data section addressed through $gp, which the interpreter owns;
#  -Os: divisions by constants stay a plain divu (other levels multiply by a reciprocal);
#  -ffreestanding -fno-builtin -nostdlib: no libc, and no library call made up by the compiler;
#  -fno-jump-tables -fno-tree-switch-conversion: no tables in .rodata for a switch;
#  -fno-optimize-sibling-calls: a tail call would be an absolute J, which cannot be relocated;
#  -fno-toplevel-reorder -fno-reorder-functions: functions in source order, main in .text.main;
#  -ffunction-sections: a section per function, so that the linker script can put main last;
#  -fno-inline: every routine stays a function of its own;
#  -mno-check-zero-division: no trap instruction after a division;
#  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident: no .eh_frame or .comment;
#  -Wa,-mno-pdr: no .pdr records; -Wa,--no-pad-sections: .text ends with its last instruction.
set(CFUNCTION_TARGET_FLAGS
  -march=mips32r2 -EL -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0 -mno-gpopt)
set(CFUNCTION_C_FLAGS
  ${CFUNCTION_TARGET_FLAGS}
  -Os -ffreestanding -fno-builtin -nostdlib
  -fno-toplevel-reorder -fno-reorder-functions -ffunction-sections -fno-inline
  -fno-jump-tables -fno-tree-switch-conversion -fno-optimize-sibling-calls
  -mno-check-zero-division
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident
  -Wa,-mno-pdr -Wa,--no-pad-sections
  -Wall -Wextra)
set(CFUNCTION_ASM_FLAGS ${CFUNCTION_TARGET_FLAGS} -Wa,-mno-pdr -Wa,--no-pad-sections)
set(CFUNCTION_LINK_FLAGS
  -EL -nostdlib -static
  -Wl,--build-id=none -Wl,--orphan-handling=error -Wl,--fatal-warnings)

# The same recipe for Debian's clang (add_cfunction's COMPILER CLANG), which builds floating
# constants into the code (lui/ori) where GCC 12 keeps every one in .rodata. Its flags keep the
# same guarantees: no FPU instruction, no $gp, no jump or lookup tables (-fno-jump-tables covers
# both), no tail jumps, no division traps, no .llvm_addrsig (-fno-addrsig). Clang keeps functions
# in source order (main in .text.main, -ffunction-sections), writes no padding after the last instruction and,
# with -fno-ident, no .comment; the linker script drops its .pdr and ABI records. Its absolute J
# for a branch inside a function is made a B by the compile step (cfunction-clang-compile.cmake).
set(CFUNCTION_CLANG_TARGET_FLAGS
  --target=mipsel-linux-gnu -march=mips32r2 -mabi=32 -msoft-float -mno-abicalls -fno-pic)
set(CFUNCTION_CLANG_C_FLAGS
  ${CFUNCTION_CLANG_TARGET_FLAGS} -G0 -mno-gpopt
  -Os -ffreestanding -fno-builtin -fno-inline -ffunction-sections
  -fno-jump-tables -fno-optimize-sibling-calls
  -mno-check-zero-division
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident -fno-addrsig
  -Wall -Wextra)

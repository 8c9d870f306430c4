/*
 * tapsense.ld - link arrangement of the touch-panel module image.
 *
 * The module's code from main.o is the first section named ".text", at the
 * start of program flash (0x9D000000), in source order from its first byte.
 * The start-up layer lies in later sections: reset code and the boot exception
 * vector in boot flash, the general exception handler in a second ".text" at
 * EBASE + 0x180 in the last page of program flash. DEVCFG0 sits at the top of
 * boot flash.
 *
 * main.o must be named on the command line exactly so ("main.o", relative to
 * the link's working directory).
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips:isa32r2)
ENTRY(_reset)

_ebase_address = 0x9D07F000;   /* 4 KB aligned, clear of the module's 128 KB */
_stack_top = 0x80020000;       /* top of the 128 KB data RAM, kseg0 */

SECTIONS
{
  .text 0x9D000000 :
  {
    HIDDEN(_module_begin = .);
    main.o(.text)
    HIDDEN(_module_end = .);
  }
  /* Calls become PC-relative BALs: the code must stay inside one branch range
     and inside the 1 MB region 0x9D000000 - 0x9D0FFFFF. */
  ASSERT(_module_end - _module_begin < 0x20000, "module code must be smaller than 128 KB")

  .reset 0xBFC00000 : { KEEP(*(.reset)) }
  .bev_excpt 0xBFC00380 : { KEEP(*(.bev_excpt)) }
  ASSERT(ADDR(.bev_excpt) >= ADDR(.reset) + SIZEOF(.reset), "reset code overlaps the boot exception vector")

  .text _ebase_address + 0x180 : { *(.text) }

  .config_BFC02FFC 0xBFC02FFC : { KEEP(*(.config_BFC02FFC)) }

  /* Neither the module nor the start-up layer keeps data; prove it. */
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.* .lit4 .lit8 .got) }
  .bss : { *(.bss .bss.* .sbss .sbss.* COMMON .scommon) }
  ASSERT(SIZEOF(.rodata) == 0, "no read-only data allowed")
  ASSERT(SIZEOF(.data) == 0, "no initialised or small data allowed")
  ASSERT(SIZEOF(.bss) == 0, "no zero-filled data allowed")

  .gnu.attributes 0 : { KEEP(*(.gnu.attributes)) }
  .mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }
  /* ABI records: nothing on the chip reads them, and loaded they would land
     outside boot flash. */
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.note.GNU-stack) *(.pdr) *(.comment) }
}

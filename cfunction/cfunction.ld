/*
 * cfunction.ld - link arrangement of a CFunction image.
 *
 * The CFunction is the first section named ".text", at the start of program
 * flash (0x9D000000): the .text of every object on the command line, in
 * command-line order, followed by the runtime helpers that the code calls
 * (archive members are placed where the archive stands on the command line).
 * Every call among them is then a call inside the one block, which the
 * converter turns into a PC-relative BAL.
 *
 * The start-up layer lies in later sections: reset code and the boot exception
 * vector in boot flash, the general exception handler in a second ".text" at
 * EBASE + 0x180 in the last page of program flash. DEVCFG0 sits at the top of
 * boot flash. Data of any kind fails the link; the build names the culprit
 * before it gets here.
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips:isa32r2)
ENTRY(_reset)

_ebase_address = 0x9D07F000;   /* 4 KB aligned, clear of the CFunction's 128 KB */
_stack_top = 0x80020000;       /* top of the 128 KB data RAM, kseg0 */

SECTIONS
{
  .text 0x9D000000 :
  {
    HIDDEN(_module_begin = .);
    *(.text .text.*)
    HIDDEN(_module_end = .);
  }
  /* Calls become PC-relative BALs: the code must stay inside one branch range
     and inside the 1 MB region 0x9D000000 - 0x9D0FFFFF. */
  ASSERT(_module_end - _module_begin < 0x20000, "CFunction code must be smaller than 128 KB")

  .reset 0xBFC00000 : { KEEP(*(.reset)) }
  .bev_excpt 0xBFC00380 : { KEEP(*(.bev_excpt)) }
  ASSERT(ADDR(.bev_excpt) >= ADDR(.reset) + SIZEOF(.reset), "reset code overlaps the boot exception vector")

  .text _ebase_address + 0x180 : { KEEP(*(.exception_text)) }

  .config_BFC02FFC 0xBFC02FFC : { KEEP(*(.config_BFC02FFC)) }

  /* A CFunction keeps no data: its words are copied to an address of the
     interpreter's choosing, and data would stay behind. */
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.* .lit4 .lit8 .got) }
  .bss : { *(.bss .bss.* .sbss .sbss.* COMMON .scommon) }
  ASSERT(SIZEOF(.rodata) == 0, "a CFunction cannot hold read-only data")
  ASSERT(SIZEOF(.data) == 0, "a CFunction cannot hold initialised or small data")
  ASSERT(SIZEOF(.bss) == 0, "a CFunction cannot hold zero-filled data")

  .gnu.attributes 0 : { KEEP(*(.gnu.attributes)) }
  .mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }

  /* Debugging information (-g) stays in the image for the tools; it is not loaded. */
  .debug_info 0 : { *(.debug_info) }
  .debug_abbrev 0 : { *(.debug_abbrev) }
  .debug_line 0 : { *(.debug_line) }
  .debug_line_str 0 : { *(.debug_line_str) }
  .debug_str 0 : { *(.debug_str) }
  .debug_aranges 0 : { *(.debug_aranges) }
  .debug_frame 0 : { *(.debug_frame) }
  .debug_loc 0 : { *(.debug_loc) }
  .debug_loclists 0 : { *(.debug_loclists) }
  .debug_ranges 0 : { *(.debug_ranges) }
  .debug_rnglists 0 : { *(.debug_rnglists) }
  .debug_macro 0 : { *(.debug_macro) }

  /* ABI records: nothing on the chip reads them, and loaded they would land
     outside boot flash. */
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.note.GNU-stack) *(.pdr) *(.comment) }
}

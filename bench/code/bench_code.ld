/*
 * bench_code.ld - link arrangement of the benchmark images of compiled code.
 *
 * As for the module image: the code of main.o (each function in a section of
 * its own) is the first section named ".text", at the start of program flash
 * (0x9D000000), in source order, with no data. Unlike the module there is no
 * start-up layer and no size limit, so that images of up to the chip's 512 KB
 * of program flash can be made.
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips:isa32r2)
ENTRY(main)

SECTIONS
{
  .text 0x9D000000 : { main.o(.text .text.*) }

  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.* .lit4 .lit8 .got) }
  .bss : { *(.bss .bss.* .sbss .sbss.* COMMON .scommon) }
  ASSERT(SIZEOF(.rodata) == 0, "no read-only data allowed")
  ASSERT(SIZEOF(.data) == 0, "no initialised or small data allowed")
  ASSERT(SIZEOF(.bss) == 0, "no zero-filled data allowed")

  .gnu.attributes 0 : { KEEP(*(.gnu.attributes)) }
  .mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.note.GNU-stack) *(.pdr) *(.comment) }
}

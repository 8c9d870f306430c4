/*
 * fixture.ld - link arrangement of the check's test images.
 *
 * The fixture's code is the first ".text" at 0x9D000000, as in a module image, and its
 * read-only data follows it in flash. libgcc's routines and anything in ".text.far" go into a
 * section of their own further up in flash; variables go into data RAM, small data with a
 * global pointer. The recipe gives each function a section of its own (.text.NAME), which
 * the first .text takes but for .text.far. The images keep their relocations (--emit-relocs), so a test can ask the
 * linker's own records where each address was completed.
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips:isa32r2)
ENTRY(main)

SECTIONS
{
  .text 0x9D000000 :
  {
    EXCLUDE_FILE(*libgcc.a:*) *(.text .text.[!f]* .text.f .text.f[!a]* .text.fa .text.fa[!r]* .text.far?*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .far 0x9D07F000 : { *(.text.far) *(.text) }
  .data 0xA0000000 : { *(.data .data.*) }
  .sdata : { _gp = . + 0x7FF0; *(.sdata .sdata.*) }
  .sbss : { *(.sbss .sbss.* .scommon) }
  .bss : { *(.bss .bss.* COMMON) }
}

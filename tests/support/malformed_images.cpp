/*
 * Builds the list of broken images in memory and pairs each with the refusal text expected for it.
 * The image from Sound is the common base: a case either sets fields on a copy of its builder
 * before Build, or overwrites header bytes of the finished image through Patched32 and Patched16.
 * Cases about a section's name or content, or about which functions exist, start from a fresh
 * builder. Some offsets and sizes in the texts are read back from the built bytes; others are
 * written out, so a change to the base image must be carried into them.
 */
#include "malformed_images.h"

#include <cstdio>

#include "elf_builder.h"

namespace cfconv::testing {

namespace {

// Four words make a 16-byte .text, with touch on its first word and main on its last. With the
// null section and the three tables that gives 5 section headers, and with the null symbol 3
// symbols; several expected texts below contain numbers that follow from these counts.
ElfBuilder Sound() {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0, 0x03E00008}).Function("touch", 0x9D000000).Function("main", 0x9D00000C);
  return elf;
}

// Takes the image by value, so the patch lands in a copy and the base image stays intact for the
// later cases.
std::vector<std::uint8_t> Patched32(std::vector<std::uint8_t> image, std::size_t at, std::uint32_t value) {
  Put32(image, at, value);
  return image;
}

std::vector<std::uint8_t> Patched16(std::vector<std::uint8_t> image, std::size_t at, std::uint16_t value) {
  Put16(image, at, value);
  return image;
}

}  // namespace

std::vector<MalformedImage> MalformedImages() {
  const ElfBuilder sound = Sound();
  const auto image = sound.Build();
  // Plain digits suit a file this small; from five digits the expected texts group thousands with
  // a space, as in 12 288, which to_string does not do.
  const std::string length = std::to_string(image.size()) + " bytes";
  std::vector<MalformedImage> cases;

  // Ten bytes are also too few for a header, yet the expected reason is the missing magic, so that
  // check has to come before the length check.
  cases.push_back({"a shell script", false, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, "not an ELF image"});
  cases.push_back({"six bytes of ELF magic", false, {0x7F, 'E', 'L', 'F', 1, 1},
                   "it is 6 bytes long, shorter than the 52-byte ELF32 header"});
  // The 16-bit write covers two bytes: 2 goes to offset 4, the class, and 1 to offset 5, which
  // keeps the data encoding little-endian.
  cases.push_back({"a 64-bit image", false, Patched16(image, 4, 0x0102), "not a 32-bit ELF image (EI_CLASS is 2)"});
  {
    // The header survives whole and can be read, but the table that its e_shoff points to lies
    // beyond the cut.
    std::vector<std::uint8_t> head(image.begin(), image.begin() + 52);
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%X", Get32(image, 32));
    cases.push_back({"the first 52 bytes of an image", false, head,
                     std::string("section header table at offset ") + offset +
                         " (5 headers of 40 bytes) runs past the end of the file (52 bytes)"});
  }
  {
    auto padded = image;
    // The padding makes the file long enough for its size to need a group separator, and still far
    // short of 0x1F000 (126 976).
    padded.resize(12288);
    cases.push_back({"a section header table past the end", false, Patched32(padded, 32, 0x1F000),
                     "section header table at offset 0x1F000 (5 headers of 40 bytes) runs past the end of the file "
                     "(12 288 bytes)"});
  }
  {
    ElfBuilder x86 = sound;
    x86.machine = 3;
    cases.push_back({"an x86 image", false, x86.Build(),
                     "e_machine at offset 0x12 is 3 (Intel 80386), not 8 (MIPS): the image is not built for a PIC32"});
  }
  {
    ElfBuilder object = sound;
    object.type = 1;
    cases.push_back({"an object file", false, object.Build(),
                     "it is an object file (e_type 1 at offset 0x10), not a linked image: it must be linked first"});
    object.type = 3;
    cases.push_back({"a shared object", false, object.Build(),
                     "it is a shared object or a position-independent executable (e_type 3 at offset 0x10), not a linked "
                     "executable image: link it with -no-pie"});
  }
  {
    ElfBuilder narrow = sound;
    narrow.sectionHeaderSize = 32;
    cases.push_back({"section headers of 32 bytes", false, narrow.Build(),
                     "e_shentsize at offset 0x2E is 32, not 40, the size of an ELF32 section header"});
  }
  cases.push_back({"no section headers", false, Patched16(image, 48, 0),
                   "it has no section headers (e_shnum at offset 0x30 is 0), so no .text section"});
  cases.push_back({"a section-name table index past the table", false, Patched16(image, 50, 40),
                   "e_shstrndx at offset 0x32 is 40, but there are only 5 sections"});
  {
    ElfBuilder data;
    data.Text(0x9D000000, {0}, ".data").Function("f", 0x9D000000);
    cases.push_back({"no .text", false, data.Build(), "it has no section named .text"});
    ElfBuilder empty;
    empty.Text(0x9D000000, {}).Function("f", 0x9D000000);
    cases.push_back({"an empty .text", false, empty.Build(), "its .text section (section 1) is empty"});
  }
  // Offset 20 in a section header is sh_size. The patch leaves the file's length alone, so the
  // size text taken from the base image still holds.
  cases.push_back({"a .text past the end", false, Patched32(image, SectionHeaderAt(image, 1) + 20, 0xFFFF),
                   "its .text section (section 1) at offset 0x34 (65 535 bytes) runs past the end of the file (" +
                       length + ")"});
  {
    ElfBuilder stripped = sound;
    stripped.withSymbolTable = false;
    cases.push_back({"a stripped image", false, stripped.Build(),
                     "it has no symbol table (.symtab): a stripped image names no function"});
    ElfBuilder noStrings = sound;
    noStrings.withStringTable = false;
    cases.push_back({"no string table", false, noStrings.Build(),
                     "it has a symbol table but no string table (.strtab)"});
  }
  {
    ElfBuilder longSymbols = sound;
    // Three symbols of 16 bytes make 48; with 65 536 added, sh_size becomes the 65 584 of the
    // expected text.
    longSymbols.symbolTableSizeAdjust = 0x10000;
    auto bytes = longSymbols.Build();
    char offset[16];
    // Offset 16 in a section header is sh_offset. The index may come from the base builder,
    // because the adjustment changes a size and not the number of sections.
    std::snprintf(offset, sizeof offset, "0x%X", Get32(bytes, SectionHeaderAt(bytes, sound.SymbolTableIndex()) + 16));
    cases.push_back({"a symbol table past the end", false, bytes,
                     std::string("its symbol table .symtab (section 3) at offset ") + offset +
                         " (65 584 bytes) runs past the end of the file (" + std::to_string(bytes.size()) + " bytes)"});
    ElfBuilder longStrings = sound;
    // One byte is enough, because the string table is the last thing in the file.
    longStrings.stringTableSizeAdjust = 1;
    bytes = longStrings.Build();
    std::snprintf(offset, sizeof offset, "0x%X", Get32(bytes, SectionHeaderAt(bytes, sound.StringTableIndex()) + 16));
    cases.push_back({"a string table past the end", false, bytes,
                     std::string("its string table .strtab (section 4) at offset ") + offset +
                         " (" + std::to_string(Get32(bytes, SectionHeaderAt(bytes, sound.StringTableIndex()) + 20)) +
                         " bytes) runs past the end of the file (" + std::to_string(bytes.size()) + " bytes)"});
  }
  {
    ElfBuilder startup;
    // _start is global but begins with an underscore, and helper is local: one symbol for each
    // ground of rejection.
    startup.Text(0x9D000000, {0, 0}).Function("_start", 0x9D000000).Function("helper", 0x9D000004, kLocalFunc);
    cases.push_back({"no accepted function", false, startup.Build(),
                     "it has no global function whose name does not begin with \"_\" (a stripped image, or only "
                     "start-up code): the listing would have no CFunction line"});
    ElfBuilder elsewhere;
    // far lies beyond the 8 bytes; odd lies inside them but 2 bytes in, off the 4-byte instruction
    // boundary, and has to be ruled out as well.
    elsewhere.Text(0x9D000000, {0, 0}).Function("far", 0x9D001000).Function("odd", 0x9D000002);
    cases.push_back({"no function in the text section", false, elsewhere.Build(),
                     "none of its functions starts in its .text section (9D000000, 8 bytes): the listing would have "
                     "no CFunction line"});
  }
  {
    ElfBuilder onlyMain;
    onlyMain.Text(0x9D000000, {0x03E00008, 0}).Function("main", 0x9D000000);
    cases.push_back({"Join with main only", true, onlyMain.Build(),
                     "its only function is main, which Join leaves out: the listing would be empty; use Merge"});
  }
  {
    ElfBuilder forged;
    forged.Text(0x9D000000, {0x03E00008, 0}).Function("main", 0x9D000000);
    // Written raw, the line breaks would close the block and open another in the listing. The null
    // symbol is 0 and main is 1, so this is symbol 2, and 0x0D is the first control character in
    // it.
    forged.Function("x\r\nEnd CFunction\r\nCFunction evil", 0x9D000004);
    cases.push_back({"a name that would forge a block", false, forged.Build(),
                     "symbol 2 (at 9D000004, \"x\\x0D\\x0AEnd CFunction\\x0D\\x0ACFunction evil\") has the control "
                     "character 0x0D in its name: a name with a line break or another control character cannot be "
                     "written into a listing"});
  }
  return cases;
}

}  // namespace cfconv::testing

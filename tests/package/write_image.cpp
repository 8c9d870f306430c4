// Writes a small linked PIC32 image for the package test: two functions, the first calling the
// second with a JAL into program flash.
#include <fstream>

#include "elf_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  cfconv::testing::ElfBuilder elf;
  elf.Text(0x9D000000, {0x27BDFFE8, 0xAFBF0014, 0x0F400006, 0x00000000, 0x8FBF0014, 0x03E00008,
                        0x24020001, 0x03E00008, 0x00000000})
      .Function("main", 0x9D000000)
      .Function("TouchRead", 0x9D000018);
  const std::vector<std::uint8_t> bytes = elf.Build();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

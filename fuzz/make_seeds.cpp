// Writes the fuzzer's seed images: small, valid images of the shapes the tests use.
#include <cstdlib>
#include <fstream>
#include <string>

#include "elf_builder.h"
#include "malformed_images.h"

using namespace cfconv::testing;

static void Write(const std::string& dir, const std::string& name, const ElfBuilder& elf) {
  auto bytes = elf.Build();
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  std::string mkdir = "mkdir -p '" + dir + "'";
  if (std::system(mkdir.c_str()) != 0) return 1;

  ElfBuilder merge;
  merge.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0, 0x03E00008, 0x0F440000, 0})
      .Function("helper", 0x9D000000)
      .Function("main", 0x9D00000C)
      .Function("_start", 0xBFC00000);
  Write(dir, "merge.elf", merge);

  ElfBuilder sections;
  sections.Text(0x9D000000, {1, 2, 3}).Text(0xBFC00000, {4}, ".text").Function("a", 0x9D000000).Function("a", 0x9D000000);
  sections.symbols.push_back({"", 0x9D000004, kGlobalFunc, kNameAtEndOfFile});
  Write(dir, "sections.elf", sections);

  ElfBuilder bare;
  bare.Text(0x9D000100, {0x0F400000});
  bare.withSymbolTable = false;
  Write(dir, "bare.elf", bare);

  // A function name that carries line breaks and a forged block.
  ElfBuilder injection;
  injection.Text(0x9D000000, {0x03E00008, 0, 0x03E00008, 0})
      .Function("x\r\nEnd CFunction\r\nCFunction evil", 0x9D000000)
      .Function("main", 0x9D000008);
  Write(dir, "name-injection.elf", injection);

  // Symbols that share one long name (at offset 1 of the string table): the listing grows by
  // the name's length for each of them unless names are cut.
  ElfBuilder longName;
  longName.Text(0x9D000000, {0x03E00008, 0}).Function(std::string(4095, 'n'), 0x9D000000);
  for (int i = 0; i < 16; ++i) longName.symbols.push_back({"", 0x9D000000, kGlobalFunc, 1});
  Write(dir, "long-name.elf", longName);

  // Join block names that BASIC cannot take, or takes as one.
  ElfBuilder names;
  names.Text(0x9D000000, {0x03E00008, 0, 0x03E00008, 0, 0x03E00008, 0, 0x03E00008, 0, 0x03E00008, 0, 0x03E00008, 0})
      .Function("Foo", 0x9D000000)
      .Function("foo", 0x9D000008)
      .Function("9x", 0x9D000010)
      .Function("x.y", 0x9D000018)
      .Function("a_name_of_forty_characters_0123456789abc", 0x9D000020)
      .Function("main", 0x9D000028);
  Write(dir, "join-names.elf", names);

  // Every image the converter refuses.
  int n = 0;
  for (const MalformedImage& image : MalformedImages())
    std::ofstream(dir + "/refused-" + std::to_string(n++) + ".elf", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  return 0;
}

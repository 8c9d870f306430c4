// Writes the small linked PIC32 image of the package test: two functions, the first calling the
// second with a JAL into program flash.
#include "elf_builder.h"
#include "test_files.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  cfconv::testing::WriteFile(argv[1], cfconv::testing::TwoFunctionImage().Build());
  return 0;
}

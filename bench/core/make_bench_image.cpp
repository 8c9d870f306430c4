// Writes a synthetic benchmark image: make_bench_image TEXT_BYTES PATH [FUNCTIONS]
// (101 functions unless FUNCTIONS says otherwise; with 1 the text is one function, main).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_image.h"

int main(int argc, char** argv) {
  const int functions = argc == 4 ? std::atoi(argv[3]) : 101;
  if (argc < 3 || argc > 4 || functions < 1) {
    std::fprintf(stderr, "usage: make_bench_image TEXT_BYTES PATH [FUNCTIONS]\n");
    return 2;
  }
  auto image = cfconv::bench::MakeBenchImage(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0)), functions);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}

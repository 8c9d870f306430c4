// Writes a synthetic benchmark image: make_bench_image TEXT_BYTES PATH
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench_image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_image TEXT_BYTES PATH\n");
    return 2;
  }
  auto image = cfconv::bench::MakeBenchImage(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0)));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}

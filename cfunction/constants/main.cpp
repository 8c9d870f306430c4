// cfunction-inline-constants FILE.s: add_cfunction's step between GCC's compile to assembly and
// the assembler. Writes the floating constants of FILE.s into its code, in place (see
// inline_constants.h); a constant it cannot write so stays in its pool, for the data step to name.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "inline_constants.h"

namespace {

constexpr const char* kProgram = "cfunction-inline-constants";

int Fail(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "%s: %s: error: %s\n", kProgram, path.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.s\n", kProgram);
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, std::string("cannot read: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  const cfconst::InlinedText result = cfconst::InlineConstants(text.str());
  if (result.constants == 0) return 0;
  // Written beside the file and renamed over it, so that a failed write leaves the compiler's text.
  const std::string temporary = path + ".inlining";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << result.text;
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return Fail(path, "cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    return Fail(path, "cannot replace: " + why);
  }
  return 0;
}

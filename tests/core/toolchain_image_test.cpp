// An image from the real cross toolchain, checked against binutils' own view of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "elf_image.h"
#include "hex_word.h"
#include "listing.h"
#include "test_files.h"
#include "test_log.h"

namespace cfconv {
namespace {

namespace fs = std::filesystem;
using namespace cfconv::testing;

// Builds a small C program with the cross compiler, turns the image into a listing through
// ReadImage and GenerateListing, and holds the function table and the listing's words against what
// readelf and objdump print for the same file. Capture runs each tool and hands back its standard
// output; a tool that ends with a status other than 0 fails the test but does not stop it. The
// words are compared by position, so the entry word has to come off the front before the
// disassembly is walked.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

TEST(ToolchainImage, ListingMatchesBinutils) {
#ifndef MIPSEL_GCC
  GTEST_SKIP() << "the mipsel cross compiler is not installed";
#else
  TemporaryFolder folder;
  const fs::path& dir = folder.path;
  std::ofstream(dir / "two.c") << "int scale(int x) { return x * 3 + 1; }\n"
                                  "static int hidden(int x) { return scale(x) - 2; }\n"
                                  "long long main(long long *a, long long *b) {\n"
                                  "  return scale((int)*a) + hidden((int)*b);\n"
                                  "}\n";
  const fs::path image = dir / "two.elf";
  // The later checks rest on these flags: -Ttext puts the first instruction at 0x9D000000, and
  // -fno-inline with -fno-optimize-sibling-calls keeps the C calls as real jal instructions, one
  // in hidden and two in main.
  Capture(std::string(MIPSEL_GCC) +
          " -march=mips32r2 -EL -mabi=32 -mno-abicalls -fno-pic -G0 -Os -ffreestanding -nostdlib -static"
          " -no-pie -fno-inline -fno-reorder-functions -fno-optimize-sibling-calls -Wl,-Ttext=0x9D000000"
          " -Wl,-e,main -o " + image.string() + " " + (dir / "two.c").string());

  std::string file = ReadFile(image);
  SourceFile source = SourceOf(std::vector<std::uint8_t>(file.begin(), file.end()));
  FunctionTable table;
  RecordingLog log;
  auto read = ReadImage(source, "    ", table, log.view());
  ASSERT_TRUE(read);
  const ImageSummary& summary = read->summary;
  std::vector<RunMessage> warnings;
  Listing listing;
  GenerateListing(ConversionMode::Merge, summary, table, "two", "    ", read->words, {}, LocalDateTime{}, log.view(),
                  warnings, [&](std::string_view chunk) { listing += chunk; });
  EXPECT_TRUE(warnings.empty());

  // The global functions as readelf lists them.
  std::map<std::string, std::string> expectedFunctions, functions;
  std::istringstream symbols(Capture(std::string(MIPSEL_READELF) + " -sW " + image.string()));
  // Group 1 is the address, group 2 the name. GLOBAL keeps out the static function hidden, which
  // readelf lists as LOCAL.
  std::regex symbolLine(R"(^\s*\d+:\s+([0-9a-f]{8})\s+\d+\s+FUNC\s+GLOBAL\s+\S+\s+\S+\s+(\S+)\s*$)");
  for (std::string line; std::getline(symbols, line);) {
    std::smatch m;
    if (std::regex_match(line, m, symbolLine) && m[2].str()[0] != '_') {
      std::string address = m[1];
      // readelf prints hex in lower case and the table's addresses are compared as text, so
      // 9d000000 has to become 9D000000 first.
      for (auto& c : address) c = static_cast<char>(std::toupper(c));
      expectedFunctions[m[2]] = address;
    }
  }
  for (std::size_t i = 0; i < summary.functionCount; ++i) functions[table.rows[i].name] = table.rows[i].address;
  EXPECT_EQ(functions, expectedFunctions);
  EXPECT_EQ(functions.count("scale"), 1u);
  EXPECT_EQ(functions.count("hidden"), 0u);

  // Every instruction as objdump decodes it; calls into flash come out as BALs to the same target.
  std::vector<std::string> words;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Only the lines indented by the four blanks given to GenerateListing hold words; an
    // apostrophe right after them marks a comment line.
    if (line.rfind("    ", 0) != 0 || line.size() < 5 || line[4] == '\'') continue;
    std::istringstream w(line);
    for (std::string word; w >> word;) words.push_back(word);
  }
  words.erase(words.begin());  // the entry word
  // -z makes objdump print runs of zero words in full. Without it a run of nops could shrink to
  // "...", and index would fall out of step with the listing.
  std::istringstream disassembly(Capture(std::string(MIPSEL_OBJDUMP) + " -d -z -j .text " + image.string()));
  std::regex instructionLine(R"(^([0-9a-f]{8}):\s+([0-9a-f]{8})\s+(\S+)\s*([0-9a-f]*).*$)");
  std::size_t index = 0, calls = 0;
  for (std::string line; std::getline(disassembly, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, instructionLine)) continue;
    ASSERT_LT(index, words.size());
    std::uint32_t at = std::stoul(m[1], nullptr, 16), raw = std::stoul(m[2], nullptr, 16);
    EXPECT_EQ(at, 0x9D000000u + 4 * index);
    std::uint32_t word = HexValue(words[index]);
    if (m[3] == "jal") {
      ++calls;
      // The low half of a BAL is a signed count of words from the instruction after it. With
      // 0411FFFD at 9D000020 the offset is -3, and the target is 9D000024 - 12 = 9D000018.
      auto offset = static_cast<std::int16_t>(word & 0xFFFF);
      EXPECT_EQ(word >> 16, 0x0411u);
      EXPECT_EQ(at + 4 + 4 * offset, std::stoul(m[4], nullptr, 16)) << line;
    } else {
      EXPECT_EQ(word, raw) << line;
    }
    ++index;
  }
  // Shows that the loop skipped no instruction: the text size is rounded up to whole words, so 78
  // bytes count as 80 and need 20 matched lines.
  EXPECT_EQ(index * 4, (summary.textSize + 3) / 4 * 4);
  EXPECT_EQ(calls, 3u);
#endif
}

}  // namespace
}  // namespace cfconv

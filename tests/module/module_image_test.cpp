// Checks of the built tapsense files: the image, the object main.o and the two listings.
// readelf, objdump and nm from the cross binutils are the authority for the ELF files;
// the listings are parsed as text and compared against the image's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "elf_image.h"
#include "source_file.h"
#include "types.h"

namespace {

// The build passes these paths in as macros. An empty kImage is how SetUp learns that the module
// was not built.
const std::string kImage = TAPSENSE_IMAGE;
const std::string kObject = TAPSENSE_OBJECT;
const std::string kMergeListing = TAPSENSE_MERGE_LISTING;
const std::string kJoinListing = TAPSENSE_JOIN_LISTING;
const std::string kReadelf = MIPSEL_READELF;
const std::string kObjdump = MIPSEL_OBJDUMP;
const std::string kNm = MIPSEL_NM;

// Listing words and relocation offsets are turned into image positions with this constant, not
// with the address read from the file. FirstTextSectionHoldsTheTenFunctionsInSourceOrder checks
// that the two are equal.
constexpr std::uint32_t kTextAddress = 0x9D000000;

// The module's functions in source order, with the module calls each makes, in address order.
struct ExpectedFunction {
  std::string name;
  // One entry for each JAL word, repeats kept: three "Delay" entries mean three separate call
  // sites, not one call in a loop.
  std::vector<std::string> calls;
};
const std::vector<ExpectedFunction> kFunctions = {
    {"Delay", {}},
    {"BBStart", {"Delay", "Delay", "Delay"}},
    {"BBStop", {"Delay", "Delay", "Delay"}},
    {"BBWriteBit", {"Delay"}},
    {"BBReadBit", {"Delay", "Delay"}},
    {"BBWriteByte", {"BBWriteBit", "BBReadBit"}},
    {"BBReadByte", {"BBReadBit", "Delay", "Delay"}},
    {"FT6206_Write_Reg", {"BBStart", "BBWriteByte", "BBWriteByte", "BBWriteByte", "BBStop"}},
    {"FT6206_Read_Reg",
     {"BBStart", "BBWriteByte", "BBWriteByte", "BBStart", "BBWriteByte", "BBReadByte", "BBStop"}},
    {"main", {}},
};
// The sum of the call lists above: 3 + 3 + 1 + 2 + 2 + 3 + 5 + 7. A call added to or taken from
// kFunctions must change this number too.
constexpr int kModuleCalls = 26;

// Returns the command's standard output. Failures are recorded without stopping the test, because
// gtest's ASSERT macros cannot be used in a function that returns a value; the caller goes on with
// whatever text was read, possibly none.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The pipe is closed after it has been read to its end, so the command is not cut off while
  // writing; pclose then waits for it and yields its status.
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// The newline is dropped from each line. A last line without one still counts, and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that cannot be opened gives an empty string and no failure here; it shows later, in a
// size check or when WordAt throws.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes as a little-endian word: FB FF FF 7F gives 0x7FFFFFFB. The cast through
// unsigned char keeps bytes of 0x80 and above from being sign-extended over the higher ones, and
// at() throws when the word would run past the end.
std::uint32_t WordAt(const std::string& bytes, std::size_t offset) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::uint32_t Hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

// Eight digits and the terminator fill the buffer exactly. The digits are upper case because the
// result is compared as text with the listings, with the converter's addresses and with the prefix
// "0F4".
std::string HexWord(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// One row of readelf's section table. The offset is a position in the file, used to index its
// bytes; the index is the number that a symbol's ndx refers to.
struct Section {
  int index = 0;
  std::string name;
  std::string type;
  std::uint32_t address = 0, offset = 0, size = 0;
  std::string flags;
};

// readelf -S -W: "  [ 1] .text  PROGBITS  9d000000 010000 000694 00  AX  0   0 16"
std::vector<Section> ReadSections(const std::string& path) {
  static const std::regex line(
      R"(^\s*\[\s*(\d+)\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{6,})\s+([0-9a-f]{6,})\s+[0-9a-f]{2}\s+([A-Za-z]*)\s+\d+\s+\d+\s+\d+\s*$)");
  std::vector<Section> sections;
  for (const auto& text : Lines(Shell(kReadelf + " -S -W " + path))) {
    std::smatch m;
    // Headings and the flag legend do not fit the pattern and fall out here, as does the null
    // section 0.
    if (!std::regex_match(text, m, line) || m[1] == "0") continue;
    sections.push_back({std::stoi(m[1]), m[2], m[3], Hex(m[4]), Hex(m[5]), Hex(m[6]), m[7]});
  }
  return sections;
}

// Gives the first section of that name, which matters because the image has more than one ".text".
// The pointer leads into the caller's vector, so the vector must be kept in a variable for as long
// as the result is used.
const Section* FindSection(const std::vector<Section>& sections, const std::string& name) {
  for (const auto& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// The section index stays text because readelf prints words such as UND or ABS there for symbols
// that belong to no section.
struct Symbol {
  std::uint32_t value, size;
  std::string type, binding, ndx, name;
};

// readelf -s -W: "    13: 9d000208   208 FUNC    GLOBAL DEFAULT    1 BBReadBit"
std::vector<Symbol> ReadSymbols(const std::string& path) {
  static const std::regex line(R"(^\s*\d+:\s+([0-9a-f]{8})\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s?(.*)$)");
  std::vector<Symbol> symbols;
  for (const auto& text : Lines(Shell(kReadelf + " -s -W " + path))) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    // readelf prints sizes in decimal or, with a 0x prefix, in hexadecimal; base 0 lets stoul take
    // both forms.
    symbols.push_back({Hex(m[1]), static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 0)), m[3], m[4],
                       m[5], m[6]});
  }
  return symbols;
}

struct Instruction {
  std::uint32_t address, word;
  std::string mnemonic, operands;
};

// Disassembles the addresses from begin up to but not including end, which keeps the start-up code
// out. objdump may shorten a run of zero words to "...", and such words get no entry, so the
// result can be indexed by word only once its size has been compared with the section's.
std::vector<Instruction> Disassemble(const std::string& path, std::uint32_t begin, std::uint32_t end) {
  // Operands are taken up to the first blank, which drops the symbol that objdump adds: "jal
  // 9d000010 <Delay>" leaves "9d000010".
  static const std::regex line(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(\S+)\s*(\S*).*$)");
  char range[80];
  std::snprintf(range, sizeof range, " --start-address=0x%08x --stop-address=0x%08x ", begin, end);
  std::vector<Instruction> code;
  for (const auto& text : Lines(Shell(kObjdump + " -d" + range + path))) {
    std::smatch m;
    if (std::regex_match(text, m, line)) code.push_back({Hex(m[1]), Hex(m[2]), m[3], m[4]});
  }
  return code;
}

struct Function {
  std::string name;
  std::uint32_t address, size;
};

// Everything the checks need from the image, read once.
struct Image {
  std::vector<Section> sections;
  Section text;  // the first section named ".text"
  std::vector<Symbol> symbols;
  std::vector<Function> functions;  // global functions without a leading "_", by address
  std::string bytes;
  // Element i is the word at text.address + 4 * i, read from the file's bytes without objdump. The
  // code vector has the same indexing when both are equally long.
  std::vector<std::uint32_t> textWords;
  std::vector<Instruction> code;

  // Answers for the exact first address of a function; an address further inside one gives
  // nullopt, so a call into the middle of a function is noticed.
  std::optional<std::string> FunctionAt(std::uint32_t address) const {
    for (const auto& f : functions)
      if (f.address == address) return f.name;
    return std::nullopt;
  }
  // The range is half open: the address just after a function's last word belongs to the next
  // function. The pointer stays valid as long as the image does.
  const Function* FunctionContaining(std::uint32_t address) const {
    for (const auto& f : functions)
      if (address >= f.address && address < f.address + f.size) return &f;
    return nullptr;
  }
};

bool IsModuleCall(std::uint32_t word) { return word >> 26 == 3; }  // JAL
// A JAL holds 26 bits of word address; the top four bits come from the address of its delay slot.
// Word 0x0F400004 at 0x9D000100 has the field 0x03400004, which shifted is 0x0D000010, and with
// the 0x90000000 of the slot gives 0x9D000010.
std::uint32_t JalTarget(std::uint32_t word, std::uint32_t address) {
  return ((address + 4) & 0xF0000000) | (word & 0x03FFFFFF) << 2;
}

// The tools run on the first call and the tests in this process share the result. A tool failure
// during loading is therefore reported in whichever test calls first. SetUp must have ruled out an
// empty path before that.
const Image& LoadImage() {
  static const Image image = [] {
    Image im;
    im.sections = ReadSections(kImage);
    // Without a ".text" the default Section stays, with size 0 and no name, and no words are read.
    if (const Section* text = FindSection(im.sections, ".text")) im.text = *text;
    im.symbols = ReadSymbols(kImage);
    for (const auto& s : im.symbols)
      if (s.type == "FUNC" && s.binding == "GLOBAL" && !s.name.empty() && s.name[0] != '_')
        im.functions.push_back({s.name, s.value, s.size});
    // The symbol table need not be in address order. The tests match functions to kFunctions by
    // position and take the last one as main, so both depend on this sort.
    std::sort(im.functions.begin(), im.functions.end(),
              [](const Function& a, const Function& b) { return a.address < b.address; });
    im.bytes = ReadFile(kImage);
    for (std::uint32_t i = 0; i + 4 <= im.text.size; i += 4) im.textWords.push_back(WordAt(im.bytes, im.text.offset + i));
    im.code = Disassemble(kImage, im.text.address, im.text.address + im.text.size);
    return im;
  }();
  return image;
}

class Tapsense : public testing::Test {
 protected:
  // A skip or a failed ASSERT in SetUp makes gtest leave out the test body. The path is tested
  // first so that the tools are not run without a file.
  void SetUp() override {
    if (kImage.empty()) GTEST_SKIP() << "the tapsense module is not built (no mipsel cross tools)";
    // Every check below relies on finding the ten functions; stop here when they are not there.
    ASSERT_EQ(LoadImage().functions.size(), kFunctions.size()) << "module functions in " << kImage;
  }
};

TEST_F(Tapsense, ImageIsALittleEndianMips32ExecutableEnteredAtReset) {
  std::string header = Shell(kReadelf + " -h " + kImage);
  EXPECT_NE(header.find("ELF32"), std::string::npos);
  EXPECT_NE(header.find("little endian"), std::string::npos);
  EXPECT_NE(header.find("EXEC (Executable file)"), std::string::npos);
  EXPECT_NE(header.find("o32, mips32r2"), std::string::npos) << header;
  EXPECT_TRUE(std::regex_search(header, std::regex(R"(Entry point address:\s+0xbfc00000\n)"))) << header;
  const std::string& bytes = LoadImage().bytes;
  ASSERT_GE(bytes.size(), 20u);
  // The ELF header keeps e_machine in the two bytes at offset 18, low byte first; 8 is EM_MIPS.
  EXPECT_EQ(static_cast<unsigned char>(bytes[18]) | static_cast<unsigned char>(bytes[19]) << 8, 8) << "e_machine";

  // The entry is the start-up layer's reset code, whose name keeps it out of any listing.
  bool reset = false;
  for (const auto& s : LoadImage().symbols)
    if (s.name == "_reset" && s.type == "FUNC" && s.value == 0xBFC00000) reset = true;
  EXPECT_TRUE(reset);
}

TEST_F(Tapsense, FirstTextSectionHoldsTheTenFunctionsInSourceOrder) {
  const Image& im = LoadImage();
  ASSERT_EQ(im.text.name, ".text");
  EXPECT_EQ(im.text.address, kTextAddress);
  EXPECT_EQ(im.text.flags, "AX");
  // A BAL has a signed 16-bit offset counted in words, so it reaches about 128 KB either way. In a
  // section smaller than that, any call can be rewritten as a BAL.
  EXPECT_LT(im.text.size, 128u * 1024);
  EXPECT_LE(im.text.address + im.text.size, 0x9D100000u) << "outside the 1 MB region 9D0";
  EXPECT_EQ(im.text.size % 4, 0u);

  ASSERT_EQ(im.functions.size(), kFunctions.size());
  std::uint32_t next = kTextAddress;  // each function begins where the one before ends
  for (std::size_t i = 0; i < kFunctions.size(); ++i) {
    const Function& f = im.functions[i];
    EXPECT_EQ(f.name, kFunctions[i].name);
    EXPECT_EQ(f.address, next) << f.name;
    EXPECT_GT(f.size, 0u) << f.name;
    next = f.address + f.size;
  }
  EXPECT_EQ(next, im.text.address + im.text.size) << "main must end the section";

  // Every module function is a global FUNC in the first .text (st_info 18); every other
  // global function belongs to the start-up layer and lies in a later section.
  std::set<std::string> seen;
  for (const auto& s : im.symbols) {
    if (s.type != "FUNC" || s.binding != "GLOBAL") continue;
    if (s.name.empty() || s.name[0] != '_') {
      EXPECT_EQ(s.ndx, std::to_string(im.text.index)) << s.name;
      seen.insert(s.name);
    } else {
      EXPECT_GT(std::stoi(s.ndx), im.text.index) << s.name;
    }
  }
  EXPECT_EQ(seen.size(), kFunctions.size());
  int mainSymbols = 0;
  // Counts symbols of every type and binding, so a local or non-function symbol called main would
  // be found as well.
  for (const auto& s : im.symbols) mainSymbols += s.name == "main";
  EXPECT_EQ(mainSymbols, 1);
}

TEST_F(Tapsense, StartUpCodeFollowsTheModuleAndSymbolTablesAreKept) {
  const Image& im = LoadImage();
  std::vector<const Section*> texts;
  for (const auto& s : im.sections)
    if (s.name == ".text") texts.push_back(&s);
  ASSERT_GE(texts.size(), 2u) << "the start-up layer holds a second .text";
  EXPECT_EQ(texts.front()->index, 1) << "the module's .text comes first in the section header table";
  for (const auto& s : im.sections)
    if (s.flags.find('X') != std::string::npos && s.index != im.text.index) {
      EXPECT_GT(s.index, im.text.index) << s.name;
    }
  ASSERT_NE(FindSection(im.sections, ".symtab"), nullptr);
  ASSERT_NE(FindSection(im.sections, ".strtab"), nullptr);
  EXPECT_EQ(FindSection(im.sections, ".symtab")->type, "SYMTAB");
}

TEST_F(Tapsense, ImageHoldsNoDataOfAnyKind) {
  const Image& im = LoadImage();
  // The optional suffix also takes in names such as ".rodata.str1.4". The flag check below catches
  // writable sections whatever they are called.
  static const std::regex data(R"(^\.(s?data|s?bss|rodata|lit4|lit8|got|sdata2|sbss2)(\..*)?$)");
  for (const auto& s : im.sections) {
    EXPECT_FALSE(std::regex_match(s.name, data)) << s.name;
    EXPECT_EQ(s.flags.find('W'), std::string::npos) << "writable section " << s.name;
  }
  // Nothing in the module refers to memory of its own: every load and store goes through a
  // register loaded from the host table, a pointer argument or the stack.
  for (const auto& in : im.code) EXPECT_FALSE(std::regex_search(in.operands, std::regex(R"(\bgp\b)"))) << HexWord(in.address);
}

TEST_F(Tapsense, CodeHasNoAbsoluteJumpNoJumpTableAndDecodesAsTheFileSays) {
  const Image& im = LoadImage();
  // Must hold before the loop, which uses one index for both vectors.
  ASSERT_EQ(im.code.size(), im.textWords.size());
  for (std::size_t i = 0; i < im.code.size(); ++i) {
    const Instruction& in = im.code[i];
    EXPECT_EQ(in.address, im.text.address + 4 * i);
    EXPECT_EQ(in.word, im.textWords[i]) << HexWord(in.address);
    // Opcode 2 is J. The raw word and objdump's mnemonic are tested separately, so the result does
    // not rest on the disassembler alone.
    EXPECT_NE(in.word >> 26, 2u) << "J at " << HexWord(in.address);
    EXPECT_NE(in.mnemonic, "j") << HexWord(in.address);
    // "jr ra" is a function return; a jump table would go through another register.
    if (in.mnemonic == "jr") {
      EXPECT_EQ(in.operands, "ra") << "indirect jump at " << HexWord(in.address);
    }
    // GCC for MIPS uses teq as its divide-by-zero check after a division.
    EXPECT_NE(in.mnemonic, "teq") << HexWord(in.address);
  }
}

TEST_F(Tapsense, ModuleCallsAreJalsToFunctionStartsInSourceOrder) {
  const Image& im = LoadImage();
  std::map<std::string, std::vector<std::string>> calls;
  int total = 0;
  for (const auto& in : im.code) {
    if (!IsModuleCall(in.word)) continue;
    ++total;
    // 0F4 is what a JAL into the start of program flash looks like: 0x9D000000 without its top
    // four bits, divided by four, is 0x03400000, and opcode 3 adds 0x0C000000. The prefix covers
    // targets from 0x9D000000 to 0x9D3FFFFF.
    EXPECT_EQ(HexWord(in.word).substr(0, 3), "0F4") << HexWord(in.address);
    EXPECT_EQ(in.mnemonic, "jal");
    std::uint32_t target = JalTarget(in.word, in.address);
    std::optional<std::string> callee = im.FunctionAt(target);
    // Has to be an ASSERT, since the callee is dereferenced below.
    ASSERT_TRUE(callee) << "call at " << HexWord(in.address) << " to " << HexWord(target);
    const Function* caller = im.FunctionContaining(in.address);
    ASSERT_NE(caller, nullptr);
    calls[caller->name].push_back(*callee);
  }
  EXPECT_EQ(total, kModuleCalls);
  // A function that made no calls has no entry yet; operator[] creates an empty list, which equals
  // the {} expected for Delay and main.
  for (const auto& f : kFunctions) EXPECT_EQ(calls[f.name], f.calls) << f.name;
  // No other word looks like a call into program flash to the converter.
  for (std::size_t i = 0; i < im.textWords.size(); ++i)
    if (!IsModuleCall(im.textWords[i])) {
      EXPECT_NE(HexWord(im.textWords[i]).substr(0, 3), "0F4");
    }
}

// A host call is a JALR through a register just loaded from a slot of the table at
// 0x9D000000, itself built as an immediate (lui 0x9d00) and not changed since.
TEST_F(Tapsense, HostCallsGoThroughTableSlotsByJalr) {
  const Image& im = LoadImage();
  // The first operand of these instructions is a source, or there is none. Without the list, "sw
  // v0,16(sp)" would be taken for a write to v0. Branches are recognised by their leading b
  // instead.
  const std::set<std::string> noDestination = {"sw", "sh", "sb", "jr", "jalr", "jal", "mtc0", "nop", "ehb"};
  auto writes = [&](const Instruction& in, const std::string& reg) {
    if (noDestination.count(in.mnemonic) || in.mnemonic[0] == 'b') return false;
    // The destination is the text before the first comma, or the whole operand when there is no
    // comma, as in "mflo v0".
    return in.operands.substr(0, in.operands.find(',')) == reg;
  };
  // The most recent instruction before index i, in the same function, that writes reg.
  auto writer = [&](std::size_t i, const std::string& reg) -> const Instruction* {
    const Function* f = im.FunctionContaining(im.code[i].address);
    // The index is lowered before it is used, so instruction i itself is not considered. The walk
    // goes back by address, not along branches, and ends at the first instruction of the function.
    while (i-- > 0 && im.code[i].address >= f->address)
      if (writes(im.code[i], reg)) return &im.code[i];
    return nullptr;
  };
  static const std::regex slotLoad(R"(^(\w+),(\d+)\((\w+)\)$)");
  std::map<std::uint32_t, int> slots;
  int jalrs = 0;
  for (std::size_t i = 0; i < im.code.size(); ++i) {
    if (im.code[i].mnemonic != "jalr") continue;
    ++jalrs;
    std::string where = HexWord(im.code[i].address);
    // objdump prints a jalr that links through ra with its target register alone, so the operand
    // text is the register to trace.
    const Instruction* load = writer(i, im.code[i].operands);
    ASSERT_NE(load, nullptr) << where;
    std::smatch m;
    ASSERT_EQ(load->mnemonic, "lw") << where;
    ASSERT_TRUE(std::regex_match(load->operands, m, slotLoad)) << where;
    std::uint32_t slot = std::stoul(m[2]);
    ++slots[slot];
    // Turns the load's address back into its index, at four bytes an instruction. The next search
    // starts before the load, so with "lw v0,16(v0)" it finds the lui that built the base and not
    // the load that overwrote it.
    std::size_t loadIndex = (load->address - im.text.address) / 4;
    const Instruction* base = writer(loadIndex, m[3]);
    ASSERT_NE(base, nullptr) << where;
    EXPECT_EQ(base->mnemonic + " " + base->operands, "lui " + std::string(m[3]) + ",0x9d00") << where;
  }
  EXPECT_GT(jalrs, 0);
  std::set<std::uint32_t> used;
  for (const auto& [slot, count] : slots) used.insert(slot);
  // The sets must be equal: another slot in use fails as much as one of these left unused. How
  // often each is called does not matter.
  EXPECT_EQ(used, (std::set<std::uint32_t>{0x10, 0x1C, 0x20})) << "HostPinSetup, HostPinDrive, HostPinLevel";
}

TEST_F(Tapsense, DivisionsAreDivuAndNoSymbolIsUndefined) {
  const Image& im = LoadImage();
  int divu = 0;
  for (const auto& in : im.code) divu += in.mnemonic == "divu";
  EXPECT_EQ(divu, 4) << "two divisions in each register operation";
  // nm -u prints nothing when no symbol is undefined. A failed nm would print nothing either, but
  // Shell reports its exit status.
  EXPECT_EQ(Shell(kNm + " -u " + kImage), "");
  EXPECT_EQ(Shell(kNm + " -u " + kObject), "");
}

TEST_F(Tapsense, Devcfg0DisablesJtagAndNothingElse) {
  for (const std::string& path : {kImage, kObject}) {
    std::vector<Section> sections = ReadSections(path);
    const Section* config = FindSection(sections, ".config_BFC02FFC");
    ASSERT_NE(config, nullptr) << path;
    ASSERT_EQ(config->size, 4u);
    // The value has every bit set except 31 and 2. Comparing the whole word makes a change to any
    // other bit fail too.
    EXPECT_EQ(WordAt(ReadFile(path), config->offset), 0x7FFFFFFBu) << path;
    // The address is checked in the image alone, because a relocatable object's sections have not
    // been placed yet.
    if (path == kImage) {
      EXPECT_EQ(config->address, 0xBFC02FFCu);
    }
  }
}

struct Relocation {
  std::uint32_t offset;
  std::string type, symbol;
};

TEST_F(Tapsense, ObjectTextDiffersFromTheImageOnlyInTheRelocatedCalls) {
  const Image& im = LoadImage();
  std::vector<Section> sections = ReadSections(kObject);
  const Section* text = FindSection(sections, ".text");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->size, im.text.size);
  for (const char* name : {".data", ".bss"}) {
    const Section* s = FindSection(sections, name);
    if (s != nullptr) {
      EXPECT_EQ(s->size, 0u) << name;
    }
  }

  std::vector<Relocation> relocations;
  bool inText = false;
  static const std::regex line(R"(^([0-9a-f]{8})\s+[0-9a-f]{8}\s+(\S+)\s+[0-9a-f]{8}\s+(\S+)\s*$)");
  for (const auto& l : Lines(Shell(kReadelf + " -r -W " + kObject))) {
    // readelf starts each table with a heading that names its section in quotes. The quotes are
    // part of the search, so a name like '.rel.text.startup' does not pass for '.rel.text'.
    if (l.rfind("Relocation section", 0) == 0) inText = l.find("'.rel.text'") != std::string::npos;
    std::smatch m;
    if (inText && std::regex_match(l, m, line)) relocations.push_back({Hex(m[1]), m[2], m[3]});
    else if (!inText && std::regex_match(l, m, line)) ADD_FAILURE() << "relocation outside .text: " << l;
  }
  // Together with the loop below this shows that every relocation is a module call: the count
  // equals the number of calls, and each relocated word must be a JAL.
  ASSERT_EQ(relocations.size(), static_cast<std::size_t>(kModuleCalls));

  std::string object = ReadFile(kObject);
  std::map<std::uint32_t, std::string> relocated;
  for (const auto& r : relocations) {
    EXPECT_EQ(r.type, "R_MIPS_26") << HexWord(r.offset);
    relocated[r.offset] = r.symbol;
  }
  for (std::uint32_t offset = 0; offset < text->size; offset += 4) {
    std::uint32_t linked = im.textWords[offset / 4];
    std::uint32_t unlinked = WordAt(object, text->offset + offset);
    auto r = relocated.find(offset);
    if (r == relocated.end()) {
      EXPECT_EQ(unlinked, linked) << "at offset " << offset;
      continue;
    }
    // These relocations keep their addend in the instruction itself. A call to a global symbol has
    // addend 0, which leaves the bare JAL opcode.
    EXPECT_EQ(unlinked, 0x0C000000u) << "JAL with a zero target at offset " << offset;
    ASSERT_TRUE(IsModuleCall(linked));
    // An address that is not a function start gives nullopt, which is unequal to any name and so
    // fails here.
    EXPECT_EQ(im.FunctionAt(JalTarget(linked, kTextAddress + offset)), r->second) << "at offset " << offset;
  }
}

// The converter's own reader sees the image as readelf does: the first .text, and exactly
// the module's functions, in symbol-table order, none of the start-up routines.
TEST_F(Tapsense, ConverterReadsTheFirstTextAndTheTenFunctions) {
  const Image& im = LoadImage();
  cfconv::SourceFile source(std::vector<std::uint8_t>(im.bytes.begin(), im.bytes.end()));
  cfconv::FunctionTable table;
  std::vector<std::string> logged;
  cfconv::LogView log{[&] { logged.clear(); }, [&](std::string_view line) { logged.emplace_back(line); }};
  cfconv::ImageSummary summary = cfconv::ReadImage(source, "    ", table, log)->summary;

  EXPECT_EQ(summary.textAddress, HexWord(im.text.address));
  EXPECT_EQ(summary.textOffset, im.text.offset);
  EXPECT_EQ(summary.textSize, im.text.size);
  EXPECT_EQ(summary.mainAddress, HexWord(im.functions.back().address));
  // Built from the symbols as readelf listed them, not from the functions vector, which has been
  // sorted by address.
  std::vector<std::pair<std::string, std::string>> expected;  // readelf's order
  for (const auto& s : im.symbols)
    if (s.type == "FUNC" && s.binding == "GLOBAL" && s.name[0] != '_') expected.emplace_back(HexWord(s.value), s.name);
  // Must pass before the rows are read, since the loop below runs up to this count.
  ASSERT_EQ(summary.functionCount, kFunctions.size());
  std::vector<std::pair<std::string, std::string>> read;
  for (std::size_t i = 0; i < summary.functionCount; ++i) read.emplace_back(table.rows[i].address, table.rows[i].name);
  EXPECT_EQ(read, expected);
  for (const auto& line : logged) EXPECT_EQ(line.find("  _"), std::string::npos) << line;
}

// A listing as lines, without its CRLF separators.
std::vector<std::string> ReadListing(const std::string& path) {
  std::string text = ReadFile(path);
  EXPECT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The search resumes two characters after each separator. When the text ends in one, the
  // position finishes at text.size(), which the check after the loop requires; anything left over
  // would make it fall short.
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size());
  return lines;
}

// A word line: four spaces and one to eight words, each followed by a space.
std::optional<std::vector<std::uint32_t>> WordLine(const std::string& line) {
  static const std::regex form(R"(^    ([0-9A-F]{8} ){1,8}$)");
  if (!std::regex_match(line, form)) return std::nullopt;
  std::vector<std::uint32_t> words;
  // A word takes nine characters with its space. A line of two words is 22 long, so the words are
  // read at 4 and 13 and the loop stops at 22.
  for (std::size_t at = 4; at < line.size(); at += 9) words.push_back(Hex(line.substr(at, 8)));
  return words;
}

// The word that the listing must carry for the image word at address: calls become BALs.
void ExpectListedWord(const Image& im, std::uint32_t address, std::uint32_t listed, int& bals) {
  std::uint32_t word = im.textWords.at((address - kTextAddress) / 4);
  if (!IsModuleCall(word)) {
    EXPECT_EQ(listed, word) << "at " << HexWord(address);
    return;
  }
  ++bals;
  EXPECT_EQ(listed >> 16, 0x0411u) << "BAL at " << HexWord(address);
  // The cast to 16 bits gives backward calls their sign. A call at 0x9D000100 to 0x9D000010 counts
  // from 0x9D000104, which is 244 bytes or 61 words back, so the listing must hold 0x0411FFC3.
  auto offset = static_cast<std::int16_t>(listed & 0xFFFF);
  EXPECT_EQ(address + 4 + 4 * static_cast<std::int32_t>(offset), JalTarget(word, address)) << HexWord(address);
}

// The listing's date is the build's time, the time the listing was written (its modification
// time, in local time), unless the build had SOURCE_DATE_EPOCH.
void ExpectFileLine(const std::string& line, const std::string& listing) {
  const std::string head = "'  File tapsense.bas  written ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  // With that variable set the listing carries a chosen time, which says nothing about when the
  // file was written.
  if (std::getenv("SOURCE_DATE_EPOCH") != nullptr) return;
  std::tm listed{};
  const char* end = strptime(line.c_str() + head.size(), "%d-%b-%Y  %H:%M:%S", &listed);
  // strptime returns where it stopped, so this also refuses text after the time.
  ASSERT_TRUE(end != nullptr && *end == '\0') << line;
  // Lets mktime work out whether daylight saving applied; a zero would mean standard time and put
  // a summer listing an hour off.
  listed.tm_isdst = -1;
  struct stat written {};
  ASSERT_EQ(stat(listing.c_str(), &written), 0) << listing;
  const double apart = std::difftime(written.st_mtime, std::mktime(&listed));
  EXPECT_TRUE(apart >= 0 && apart < 120) << line << " for a listing written " << apart << " s later";
}

TEST_F(Tapsense, MergeListingCarriesEveryWordWithTheCallsAsBals) {
  const Image& im = LoadImage();
  std::vector<std::string> lines = ReadListing(kMergeListing);
  // The smallest frame: file line, quote line, CFunction line, entry word and End line. It makes
  // the fixed indexes below valid.
  ASSERT_GE(lines.size(), 5u);
  ExpectFileLine(lines[0], kMergeListing);
  EXPECT_EQ(lines[1], "'");
  EXPECT_EQ(lines[2], "CFunction tapsense");
  const Function& main = im.functions.back();
  // The entry is counted in words from the start of the section: a main at 0x9D000600 would be
  // listed as 00000180.
  EXPECT_EQ(lines[3], "    " + HexWord((main.address - kTextAddress) / 4)) << "entry word";
  EXPECT_EQ(lines.back(), "End CFunction");

  std::uint32_t address = kTextAddress;
  std::vector<std::string> names;
  int bals = 0;
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("    '", 0) == 0) {
      names.push_back(lines[i].substr(5));
      // The address has advanced with the words read so far, so a name is right only if the
      // functions before it were listed completely.
      EXPECT_EQ(im.FunctionAt(address), names.back()) << "comment line before its function's first word";
      continue;
    }
    auto words = WordLine(lines[i]);
    ASSERT_TRUE(words) << lines[i];
    for (std::uint32_t w : *words) {
      ExpectListedWord(im, address, w, bals);
      address += 4;
    }
  }
  EXPECT_EQ(address, im.text.address + im.text.size) << "every word of the section, nothing more";
  EXPECT_EQ(bals, kModuleCalls);
  std::vector<std::string> expected;
  for (const auto& f : kFunctions) expected.push_back(f.name);
  EXPECT_EQ(names, expected);
}

TEST_F(Tapsense, JoinListingHasNineBlocksWithoutMainAndTheSameWordLines) {
  const Image& im = LoadImage();
  std::vector<std::string> lines = ReadListing(kJoinListing);
  ASSERT_GE(lines.size(), 3u);
  ExpectFileLine(lines[0], kJoinListing);
  EXPECT_EQ(lines[1], "'");
  EXPECT_EQ(lines.back(), "End CFunction");

  std::vector<std::string> names;
  std::vector<std::string> joinWordLines;
  std::uint32_t address = 0;
  int bals = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("CFunction ", 0) == 0) {
      names.push_back(l.substr(10));
      ASSERT_LT(i + 1, lines.size());
      // Steps past the entry word as well. It is zero because each block begins with its own
      // function.
      EXPECT_EQ(lines[++i], "    00000000") << names.back();
      std::optional<std::string> at;
      for (const auto& f : im.functions)
        if (f.name == names.back()) address = f.address, at = f.name;
      ASSERT_TRUE(at) << names.back();
      continue;
    }
    if (l == "End CFunction") {
      // A quote line separates two blocks; after the last block nothing follows.
      if (i + 1 < lines.size()) {
        EXPECT_EQ(lines[++i], "'");
      }
      continue;
    }
    auto words = WordLine(l);
    ASSERT_TRUE(words) << l;
    joinWordLines.push_back(l);
    for (std::uint32_t w : *words) {
      EXPECT_NE(im.FunctionContaining(address)->name, "main");
      ExpectListedWord(im, address, w, bals);
      address += 4;
    }
  }
  std::vector<std::string> expected;
  for (const auto& f : kFunctions)
    if (f.name != "main") expected.push_back(f.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(bals, kModuleCalls) << "main makes no module calls, so all 26 are in the nine blocks";

  // The Merge listing's word lines, without those of main, are the Join listing's.
  std::vector<std::string> mergeWordLines;
  bool inFunction = false;  // past the entry word, inside a function other than main
  for (const auto& l : ReadListing(kMergeListing)) {
    if (l.rfind("    '", 0) == 0) {
      // Each name line switches copying on, or off for main. The listing's second line is a quote
      // without leading spaces and so does not count as a name.
      inFunction = l != "    'main";
    } else if (inFunction && WordLine(l)) {
      mergeWordLines.push_back(l);
    }
  }
  // Compares whole lines, so the words must also be broken into lines at the same places. This is
  // also what shows that each block ends where its function does.
  EXPECT_EQ(joinWordLines, mergeWordLines);
}

}  // namespace

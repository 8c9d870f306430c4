// add_cfunction's data step on objects the cross GCC and clang compiled from the fixtures, with
// the debugging records add_cfunction gives them and without: each piece of data named as C
// names it, with its users and the way round; and the object reader's refusals of broken files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "debug_names.h"
#include "elf_object.h"
#include "object_data.h"

namespace cfconv::objects {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Runs the object reader and the data step over compiled fixtures, whose paths come in as macros,
// and compares the messages with the exact text expected. Cases() lists the fixtures with their
// messages, and Lines() takes one object through reading, finding and wording. The reader's own
// tests check greet.o as it stands, then damage copies of it in memory through RefusalOf(), at
// offsets that HeaderOf() looks up. The last test changes random bytes from a fixed seed and
// accepts either a refusal or a finding with text. Damage is done to bytes in memory and not to
// the fixture files, so no test affects another.
std::vector<std::uint8_t> ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The step's lines for one object, as add_cfunction prints them.
std::vector<std::string> Lines(const char* path, const std::string& source) {
  const auto bytes = ReadBytes(path);
  SourceFile file(bytes);
  auto object = ReadObject(file);
  EXPECT_TRUE(object.has_value()) << path << ": " << object.error().message;
  // An ASSERT returns without a value, which this function cannot do, so the EXPECT records the
  // failure and this line leaves before the object is used. A case that expects no lines therefore
  // still fails when its object is refused.
  if (!object) return {};
  std::vector<std::string> lines;
  // The names come from the same bytes as the object, so an object without debugging records goes
  // down the same path and the step falls back on its symbols.
  for (const DataFinding& finding : FindData(*object, ReadSourceNames(bytes, path)))
    lines.push_back(FindingText(source, finding));
  return lines;
}

// This piece brings its own colon, full stop and spaces, so an expected message is the finding,
// this and one of the ways below, joined with nothing between. The comparison is exact, so a
// reworded message must be changed here too.
const std::string kCannot = ": a CFunction cannot hold data. ";
const std::string kWayFloating =
    "add_cfunction writes such a constant into the code where it can, not where its address is taken or it fills a "
    "table: pass the value in as an argument, or keep its bits among the instructions with CFUNCTION_WORDS "
    "(cfunction.h)";
const std::string kWayVariable =
    "Keep the value in a BASIC variable that an argument points to, or in a local if it need not outlive the call";
const std::string kWayConstant = "Keep the table among the instructions with CFUNCTION_WORDS or CFUNCTION_BYTES (cfunction.h)";
const std::string kWayString = "Keep the text among the instructions with CFUNCTION_STRING (cfunction.h)";
// The array itself is a local, but its initial values lie in .rodata to be copied from there, so
// they count as data and get advice of their own.
const std::string kWayLocalArray =
    "Fill the array in the code, element by element, or keep the values among the instructions with CFUNCTION_WORDS "
    "(cfunction.h)";

// The name becomes part of the gtest name, so it must be unique and made of letters, digits or
// underscores. An empty expected list means that the object must give no findings.
struct Case {
  const char* name;
  const char* object;
  const char* source;
  std::vector<std::string> expected;
};

// The two compilers need separate lists even for the same source: Clang's have no line for offset
// in greet.c, nor for the floating constant in locals.c. Leaving out the records changes the
// wording too. GCC's buf becomes "a constant used by main" with the advice for a table, while
// Clang's label still gives away the local t.
std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"GccGlobalsStaticsAndAString", GREET_OBJECT, "greet.c",
       {"greet.c: .rodata holds the string constant \"Hello\" used by greet" + kCannot + kWayString,
        "greet.c: .rodata holds the constant squares used by square" + kCannot + kWayConstant,
        "greet.c: .data holds the variable offset used by square" + kCannot + kWayVariable,
        "greet.c: .bss holds the variable calls used by square" + kCannot + kWayVariable}},
      {"GccLocals", LOCALS_OBJECT, "locals.c",
       {"locals.c: .bss holds the static variable seen in main" + kCannot + kWayVariable,
        "locals.c: .rodata holds the initial values of the local array buf in main" + kCannot + kWayLocalArray,
        "locals.c: .rodata holds a floating constant used by scale" + kCannot +
            kWayFloating}},
      {"GccStringAndLocalArrayInMain", STRINGS_OBJECT, "strings.c",
       {"strings.c: .rodata holds the string constant \"abc\" used by main" + kCannot + kWayString,
        "strings.c: .rodata holds the initial values of the local array t in main" + kCannot + kWayLocalArray}},
      // Without records the object still names its symbols, and a function's static by its users.
      {"GccWithoutRecords", LOCALS_NODEBUG_OBJECT, "locals.c",
       {"locals.c: .bss holds the static variable seen in main" + kCannot + kWayVariable,
        "locals.c: .rodata holds a constant used by main" + kCannot + kWayConstant,
        "locals.c: .rodata holds a floating constant used by scale" + kCannot +
            kWayFloating}},
      {"GccStaticFunctionFirstIsNoData", HELPER_FIRST_OBJECT, "helper_first.c", {}},
  };
#ifdef GREET_CLANG_OBJECT
  // Clang's labels ($.str, main.seen, $__const.main.t) are C's names in the messages.
  std::vector<Case> clang = {
      {"ClangGlobalsStaticsAndAString", GREET_CLANG_OBJECT, "greet.c",
       {"greet.c: .rodata holds the string constant \"Hello\" used by greet" + kCannot + kWayString,
        "greet.c: .rodata holds the constant squares used by square" + kCannot + kWayConstant,
        "greet.c: .bss holds the variable calls used by square" + kCannot + kWayVariable}},
      {"ClangLocals", LOCALS_CLANG_OBJECT, "locals.c",
       {"locals.c: .bss holds the static variable seen in main" + kCannot + kWayVariable,
        "locals.c: .rodata holds the initial values of the local array buf in main" + kCannot + kWayLocalArray}},
      {"ClangStringAndLocalArrayInMain", STRINGS_CLANG_OBJECT, "strings.c",
       {"strings.c: .rodata holds the string constant \"abc\" used by main" + kCannot + kWayString,
        "strings.c: .rodata holds the initial values of the local array t in main" + kCannot + kWayLocalArray}},
      {"ClangWithoutRecords", STRINGS_CLANG_NODEBUG_OBJECT, "strings.c",
       {"strings.c: .rodata holds the string constant \"abc\" used by main" + kCannot + kWayString,
        "strings.c: .rodata holds the initial values of the local t in main" + kCannot + kWayLocalArray}},
      {"ClangStaticFunctionFirstIsNoData", HELPER_FIRST_CLANG_OBJECT, "helper_first.c", {}},
  };
  // The prefixes Gcc and Clang keep the test names unique once the lists are joined.
  cases.insert(cases.end(), clang.begin(), clang.end());
#endif
  return cases;
}

class DataStepTest : public ::testing::TestWithParam<Case> {};

TEST_P(DataStepTest, NamesEachPieceWithItsUsersAndTheWayRound) {
  const Case& c = GetParam();
  // The order of the lines is free, but they must match one to one: a missing, extra or repeated
  // line fails.
  EXPECT_THAT(Lines(c.object, c.source), UnorderedElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DataStepTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// No message shows an assembler's label: every piece is named as C names it, or described.
TEST(DataStep, NoMessageShowsACompilersLabel) {
  // Most of these are the builds without records, where a name can come only from the object's own
  // symbols and a label could slip through.
  std::vector<const char*> objects = {
      GREET_OBJECT, GREET_NODEBUG_OBJECT, LOCALS_OBJECT, STRINGS_NODEBUG_OBJECT,
#ifdef GREET_CLANG_OBJECT
      GREET_CLANG_NODEBUG_OBJECT, LOCALS_CLANG_NODEBUG_OBJECT, STRINGS_CLANG_NODEBUG_OBJECT,
#endif
  };
  for (const char* path : objects) {
    // The source is given as x.c, which holds none of the patterns searched for, so a hit comes
    // from the finding's own words.
    for (const std::string& line : Lines(path, "x.c")) {
      EXPECT_EQ(line.find('$'), std::string::npos) << line;
      EXPECT_EQ(line.find(".L"), std::string::npos) << line;
      // Searched for apart from the dollar sign, since stripping only the $ from $__const.main.t
      // would still leave a label.
      EXPECT_EQ(line.find("__const"), std::string::npos) << line;
      EXPECT_THAT(line, HasSubstr("cannot hold data. ")) << "no way round: " << line;
    }
  }
}

TEST(DataStep, JoinsWordsAsASentence) {
  // None, one, two and three words are separate cases: commas appear only from three words on, and
  // none stands before the "and".
  EXPECT_EQ(JoinWords({}), "");
  EXPECT_EQ(JoinWords({"a"}), "a");
  EXPECT_EQ(JoinWords({"a", "b"}), "a and b");
  EXPECT_EQ(JoinWords({"a", "b", "c"}), "a, b and c");
}

// The reader, on an object as GCC wrote it.
TEST(ObjectReader, ReadsSectionsSymbolsAndRelocations) {
  const auto bytes = ReadBytes(GREET_OBJECT);
  SourceFile file(bytes);
  auto object = ReadObject(file);
  ASSERT_TRUE(object.has_value()) << object.error().message;
  // Gives a pointer into the object's own list, or null for an absent name, which is why each
  // result is asserted before it is followed.
  auto section = [&](const std::string& name) -> const ObjectSection* {
    for (const ObjectSection& s : object->sections)
      if (s.name == name) return &s;
    return nullptr;
  };
  ASSERT_NE(section(".text.greet"), nullptr);
  ASSERT_NE(section(".bss"), nullptr);
  EXPECT_TRUE(section(".bss")->bytes.empty());  // no bytes in the file
  const ObjectSection* strings = section(".rodata.str1.4");
  ASSERT_NE(strings, nullptr);
  // Reading stops at the first zero byte, so this checks only the first string in the section and
  // relies on its terminator being there.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(strings->bytes.data())), "Hello");
  // Counting, not just finding, also shows that neither function is listed twice.
  int functions = 0;
  for (const ObjectSymbol& symbol : object->symbols)
    if (symbol.Type() == STT_FUNC && (symbol.name == "greet" || symbol.name == "square")) ++functions;
  EXPECT_EQ(functions, 2);
  // The recipe gives each function a section of its own; readelf -r: '.rel.text.greet' contains
  // 2 entries, '.rel.text.square' 7.
  int intoGreet = 0, intoSquare = 0;
  // A relocation's section is the index of the section it changes, not of the .rel section that
  // lists it, so the names compared are those of the code. Each comparison adds 0 or 1.
  for (const ObjectRelocation& relocation : object->relocations) {
    intoGreet += object->sections[relocation.section].name == ".text.greet";
    intoSquare += object->sections[relocation.section].name == ".text.square";
  }
  EXPECT_EQ(intoGreet, 2);
  EXPECT_EQ(intoSquare, 7);
}

// A copy of greet.o with the bytes at `offset` replaced, read back.
std::string RefusalOf(std::size_t cut, std::size_t offset, std::vector<std::uint8_t> patch) {
  auto bytes = ReadBytes(GREET_OBJECT);
  // A cut of 0 keeps the whole file. The cut comes before the patch, so a caller using both must
  // keep the patch inside the shortened length; the calls below use one or the other.
  if (cut) bytes.resize(cut);
  if (!patch.empty()) std::memcpy(bytes.data() + offset, patch.data(), patch.size());
  SourceFile file(bytes);
  auto object = ReadObject(file);
  // An accepted object gives the word "read", so a refusal that fails to come shows up plainly in
  // the failed match.
  return object ? std::string("read") : object.error().message;
}

// Where a section's header lies in greet.o, and the header itself.
std::pair<std::size_t, Elf32_Shdr> HeaderOf(const std::string& name) {
  const auto bytes = ReadBytes(GREET_OBJECT);
  SourceFile file(bytes);
  auto object = ReadObject(file);
  Elf32_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // The index k serves both the reader's list and the file's header table, so this holds only
  // while the reader keeps every section in file order, the empty first one included. A header
  // takes 40 bytes, so section 3 has its own at e_shoff + 120.
  for (std::size_t k = 0; k < object->sections.size(); ++k)
    if (object->sections[k].name == name) return {header.e_shoff + k * sizeof(Elf32_Shdr), object->sections[k].header};
  // An absent name gives offset 0, where the file's own header lies, so callers must ask only for
  // sections that greet.o has.
  return {0, {}};
}

// The bytes come out in the host's order and are written into the file as they are, so the host
// must be little-endian like the fixtures.
std::vector<std::uint8_t> Word(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

TEST(ObjectReader, RefusesBrokenObjectsSayingWhere) {
  // The type is a 16-bit field with its low byte first, so {2, 0} turns the object into an
  // executable.
  EXPECT_THAT(RefusalOf(0, offsetof(Elf32_Ehdr, e_type), {2, 0}), HasSubstr("not 1 (a relocatable object"));
  // 200 bytes keep the 52-byte file header whole, so the refusal must come from what that header
  // points to.
  EXPECT_THAT(RefusalOf(200, 0, {}), HasSubstr("runs past the end of the file"));
  const auto [relAt, rel] = HeaderOf(".rel.text.square");
  // r_info holds the symbol's number above the low 8 bits and the relocation's type in them. 999
  // << 8 | 5 is 0x3E705: the type stays a real one and only the symbol is wrong. The patch falls
  // on the section's first entry.
  EXPECT_THAT(RefusalOf(0, rel.sh_offset + offsetof(Elf32_Rel, r_info), Word(999u << 8 | R_MIPS_HI16)),
              HasSubstr("names symbol 999, but there are"));
  // In a relocation section sh_info is the index of the section to be changed, here set to 77.
  EXPECT_THAT(RefusalOf(0, relAt + offsetof(Elf32_Shdr, sh_info), Word(77)), HasSubstr("sh_info of section"));
  const auto [textAt, text] = HeaderOf(".text.square");
  // Adding a size of 16 or more to this offset passes the largest signed 32-bit number, so the
  // check of the end must not wrap round.
  EXPECT_THAT(RefusalOf(0, textAt + offsetof(Elf32_Shdr, sh_offset), Word(0x7FFFFFF0)),
              HasSubstr("runs past the end of the file"));
  EXPECT_THAT(RefusalOf(0, textAt + offsetof(Elf32_Shdr, sh_name), Word(0x100000)),
              HasSubstr("past the end of its string table"));
  const auto [symtabAt, symtab] = HeaderOf(".symtab");
  // The first symbol is the empty one every table starts with, so the patch skips its 16 bytes.
  // st_shndx lies 14 bytes into the next, at byte 30 of the table, and is 16 bits wide, hence two
  // bytes rather than a Word.
  EXPECT_THAT(RefusalOf(0, symtab.sh_offset + sizeof(Elf32_Sym) + offsetof(Elf32_Sym, st_shndx), {200, 0}),
              HasSubstr("lies in section 200"));
}

// Any bytes: the reader refuses them or the step names what it finds, and never reads outside the
// file (the sanitizer build runs this). Objects of both compilers, with records and without, with
// random bytes changed and cut short.
TEST(ObjectReader, BrokenObjectsAreRefusedOrReadNeverCrash) {
  std::vector<const char*> objects = {GREET_OBJECT, LOCALS_OBJECT, STRINGS_NODEBUG_OBJECT};
#ifdef GREET_CLANG_OBJECT
  objects.push_back(LOCALS_CLANG_OBJECT);
#endif
  // The seed is fixed and the numbers are used through % rather than a library distribution, whose
  // results may differ between libraries, so a failing round can be repeated. The generator runs
  // on through all the objects: adding or moving one changes the damage done to those after it.
  std::mt19937 random(20270104);
  for (const char* path : objects) {
    const auto original = ReadBytes(path);
    for (int round = 0; round < 400; ++round) {
      auto bytes = original;
      const int changes = 1 + static_cast<int>(random() % 8);
      // Writes may hit the same byte twice or put back the value already there, so a round can
      // leave the object intact, and both outcomes below are allowed.
      for (int c = 0; c < changes; ++c) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
      // One round in four is also cut, to anything from no bytes to one short of the whole. It
      // comes after the changes because their % needs a size that is not zero.
      if (round % 4 == 0) bytes.resize(random() % bytes.size());
      SourceFile file(bytes);
      auto object = ReadObject(file);
      if (!object) {
        EXPECT_FALSE(object.error().message.empty());
        continue;
      }
      // The names are read from the damaged bytes too, so the reader of the debugging records
      // meets the same damage as the object reader.
      for (const DataFinding& finding : FindData(*object, ReadSourceNames(bytes, path)))
        EXPECT_FALSE(FindingText("x.c", finding).empty());
    }
  }
}

}  // namespace
}  // namespace cfconv::objects

// The DWARF reader on images and objects built by the toolkit, asked the same questions as the
// cross binutils (addr2line, readelf) on the same files.
#include "debug_info.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "malformed_images.h"
#include "run_command.h"
#include "test_files.h"

namespace {

using namespace cfconv::debuginfo;

// A file that cannot be read is recorded as a failure, yet the caller gets an empty DebugInfo and
// goes on. Callers therefore assert that what they look up is there before they use it.
DebugInfo Read(const std::string& path) {
  auto info = ReadDebugInfo(path);
  EXPECT_TRUE(info.has_value()) << (info ? "" : info.error().message);
  return info ? std::move(*info) : DebugInfo{};
}

// The newline at the end of the text adds no empty line: "a\nb\n" gives {"a", "b"}. Empty text
// gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Hex(std::uint32_t value) {
  std::ostringstream s;
  s << "0x" << std::hex << value;
  return s.str();
}

// What addr2line -f -i says of each address: the frames, innermost first, as (function,
// "file:line"), the file by its last component.
std::vector<std::vector<std::pair<std::string, std::string>>> Addr2line(const std::string& image,
                                                                         const std::vector<std::uint32_t>& addresses,
                                                                         const std::string& tool,
                                                                         const std::string& section) {
  // With -a the tool prints each address on a line of its own before its frames. The parser below
  // needs that line to part the answers, since the number of frames varies with the inlining.
  std::string command = tool + " -f -i -a -e '" + image + "'";
  if (!section.empty()) command += " -j " + section;
  for (std::uint32_t a : addresses) command += " " + Hex(a);
  const auto result = cfconv::testing::RunCommand(command);
  EXPECT_EQ(result.exitCode, 0);
  std::vector<std::vector<std::pair<std::string, std::string>>> frames;
  const auto lines = Lines(result.output);
  // One round takes either an address line or a pair of lines, function and place. "0x9d000020",
  // "square", "/src/square.h:6", "main", "/src/places.c:22" become one entry with two frames,
  // ("square", "square.h:6") and ("main", "places.c:22").
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].rfind("0x", 0) == 0) {
      frames.emplace_back();
      ++i;
      continue;
    }
    // A function without its place, or a pair before the first address, ends the parse. The list
    // is then short, which the caller's comparison of sizes catches.
    if (i + 1 >= lines.size() || frames.empty()) break;
    std::string place = lines[i + 1];
    // The folders go first, so that a space in a folder's name is gone before the cut at the first
    // space: "/my src/places.c:22 (discriminator 3)" becomes "places.c:22 (discriminator 3)" and
    // then "places.c:22".
    if (auto slash = place.rfind('/'); slash != std::string::npos) place = place.substr(slash + 1);
    if (auto space = place.find(' '); space != std::string::npos) place = place.substr(0, space);  // "(discriminator n)"
    frames.back().emplace_back(lines[i], place);
    i += 2;
  }
  return frames;
}

std::string PlaceOf(const DebugInfo& info, const SourcePlace& place) {
  if (place.file == kNoFile) return "??:0";
  return std::string(FileName(info, place)) + ":" + std::to_string(place.line);
}

// Every instruction of every function, against addr2line: the same chain of functions, and the
// same line wherever the rows at the address name one line (of several rows at one address,
// the reader takes a statement's, as a debugger does; addr2line takes the last). GNU's reads
// GCC's records; clang's are read by LLVM's.
void ExpectPlacesAsAddr2line(const std::string& image, const std::string& tool) {
  const DebugInfo info = Read(image);
  // Read gives an empty DebugInfo on failure. Without this stop there would be no addresses, and
  // the comparison loop would check nothing.
  ASSERT_FALSE(info.functions.empty());
  std::vector<std::uint32_t> addresses;
  // An instruction is four bytes and the high end is excluded: a range from 0x10 to 0x1C gives
  // 0x10, 0x14 and 0x18.
  for (const FunctionRecord& f : info.functions)
    for (const AddressRange& r : f.ranges)
      for (std::uint32_t a = r.low; a < r.high; a += 4) addresses.push_back(a);
  // An object's code is asked of addr2line section by section (-j), by offset.
  std::vector<std::vector<std::pair<std::string, std::string>>> expected;
  if (!info.relocatable) {
    expected = Addr2line(image, addresses, tool, "");
  } else {
    // A run of neighbouring addresses in one section goes into one command. The inner loop moves i
    // past at least the first address, whose section equals itself, so the outer loop always ends.
    // A section that turns up again later is asked again, which keeps the answers in the order of
    // the addresses.
    for (std::size_t i = 0; i < addresses.size();) {
      const auto section = SectionOf(info, addresses[i]);
      ASSERT_TRUE(section.has_value());
      std::vector<std::uint32_t> offsets;
      for (; i < addresses.size(); ++i) {
        const auto place = SectionOf(info, addresses[i]);
        if (!place || place->section != section->section) break;
        offsets.push_back(place->offset);
      }
      for (auto& frames : Addr2line(image, offsets, tool, section->section)) expected.push_back(std::move(frames));
    }
  }
  // From here on expected[i] belongs to addresses[i], so a missing or surplus answer must stop the
  // check before anything is indexed.
  ASSERT_EQ(expected.size(), addresses.size());
  // Counts the addresses with more than one frame. If there were none, the comparisons could all
  // agree without a single inlined chain having been tested, hence the expectation at the end.
  std::size_t inlined = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(Hex(addresses[i]));
    const AddressSource source = Locate(info, addresses[i]);
    // An assertion rather than an expectation, because the loop over the frames indexes both lists
    // by k.
    ASSERT_EQ(source.frames.size(), expected[i].size());
    if (source.frames.size() > 1) ++inlined;
    std::set<std::uint32_t> rowLines;
    // The row that covers an instruction may start before it, so the rows are gathered at the
    // row's own address, not at the instruction's. Rows that end a sequence are left out: they
    // mark the first address past the code and name no line for it.
    const LineRow* row = LineAt(info, addresses[i]);
    ASSERT_NE(row, nullptr);
    for (const LineRow& r : info.lines)
      if (r.address == row->address && !r.endSequence) rowLines.insert(r.place.line);
    for (std::size_t k = 0; k < source.frames.size(); ++k) {
      EXPECT_EQ(source.frames[k].function, expected[i][k].first) << "frame " << k;
      if (k > 0 || rowLines.size() == 1) {
        EXPECT_EQ(PlaceOf(info, source.frames[k].place), expected[i][k].second) << "frame " << k;
      } else {
        EXPECT_TRUE(rowLines.count(source.frames[k].place.line));
      }
    }
  }
  EXPECT_GT(inlined, 0u) << "the fixture's inline function shows in no chain";
}

TEST(DebugInfoImage, EveryInstructionHasTheFunctionsAndLineThatAddr2lineGives) {
  ExpectPlacesAsAddr2line(PLACES_IMAGE, ADDR2LINE);
#ifdef PLACES_CLANG_IMAGE
  // The check of GCC's image has already run by now, so a skip gives up clang's part alone, and a
  // failure found above still counts.
  if (*LLVM_ADDR2LINE == '\0') GTEST_SKIP() << "no llvm-addr2line for clang's records";
  ExpectPlacesAsAddr2line(PLACES_CLANG_IMAGE, LLVM_ADDR2LINE);
#endif
}

TEST(DebugInfoImage, OfSeveralRowsAtOneAddressTheStatementIsShownAsGdbShowsIt) {
  const DebugInfo info = Read(PLACES_IMAGE);
  const FunctionRecord* entry = FindFunction(info, "entry");
  ASSERT_NE(entry, nullptr);
  // The entry's first rows: the line of "{" and the first statement's, both at its first word.
  const LineRow* row = LineAt(info, entry->entry);
  // What follows reads the row. Its statement flag is checked before gdb is asked, so that part of
  // the test holds on machines without gdb too.
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->isStmt);
  const auto gdb = cfconv::testing::RunCommand("gdb-multiarch -nx -batch -ex 'info line *" + Hex(entry->entry) +
                                               "' '" + std::string(PLACES_IMAGE) + "' 2>/dev/null");
  // An answer about a line starts with "Line ". Anything else, such as a missing program or
  // another message, skips the comparison instead of failing it.
  if (gdb.exitCode != 0 || gdb.output.rfind("Line ", 0) != 0) GTEST_SKIP() << "no gdb-multiarch: " << gdb.output;
  EXPECT_EQ(gdb.output.substr(0, gdb.output.find(' ', 5)), "Line " + std::to_string(row->place.line));
}

struct SignatureCase {
  const char* function;
  const char* returns;        // "" for void
  std::uint32_t returnSize;
  std::vector<std::tuple<const char*, TypeKind, std::uint32_t>> parameters;  // name, pointee kind and size
};

// Holds the records of either compiler to the same table, so an entry may only state what both of
// them record for places.c.
void ExpectSignatures(const std::string& image) {
  SCOPED_TRACE(image);
  const DebugInfo info = Read(image);
  const std::vector<SignatureCase> cases = {
      {"entry", "int", 4,
       {{"d", TypeKind::Float, 8}, {"f", TypeKind::Float, 4}, {"s", TypeKind::Character, 1},
        {"n", TypeKind::Integer, 8}, {"p", TypeKind::Void, 0}}},
      {"main", "long long", 8, {{"a", TypeKind::Integer, 8}, {"b", TypeKind::Integer, 8}}},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.function);
    const FunctionRecord* f = FindFunction(info, c.function);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->returnType.has_value());
    EXPECT_EQ(f->returnType->size, c.returnSize);
    // Both functions in the table return a signed integer, so kind and sign are fixed here. A
    // function with another return type would need them in its case.
    EXPECT_EQ(f->returnType->kind, TypeKind::Integer);
    EXPECT_TRUE(f->returnType->isSigned);
    EXPECT_TRUE(f->external);
    ASSERT_EQ(f->parameters.size(), c.parameters.size());
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      const auto& [name, kind, size] = c.parameters[i];
      const Parameter& p = f->parameters[i];
      EXPECT_EQ(p.name, name);
      // Every parameter in the table is a pointer, four bytes on this 32-bit target. The table
      // therefore holds only what it points to.
      EXPECT_EQ(p.type.kind, TypeKind::Pointer) << name;
      EXPECT_EQ(p.type.size, 4u) << name;
      // This holds for "void *" too: DWARF gives such a pointer no target type, and the reader
      // must still report one, of kind Void and size 0.
      ASSERT_TRUE(p.type.target.has_value()) << name;
      EXPECT_EQ(p.type.target->kind, kind) << name;
      EXPECT_EQ(p.type.target->size, size) << name;
      EXPECT_EQ(FileName(info, p.declared), "places.c");
    }
  }
  // No null check is needed: the loop has returned already if "entry" was missing or had other
  // than five parameters.
  const FunctionRecord* entry = FindFunction(info, "entry");
  // The line numbers here and in the tests below are those of the fixture sources, so an edit that
  // moves lines there must be followed here.
  EXPECT_EQ(PlaceText(info, entry->declared), "places.c:13");
  EXPECT_EQ(entry->parameters[0].type.text, "double *");
  EXPECT_EQ(entry->parameters[2].type.text, "unsigned char *");
  const FunctionRecord* twice = FindFunction(info, "twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_FALSE(twice->external);
  const FunctionRecord* scaled = FindFunction(info, "scaled");
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(PlaceText(info, scaled->declared), "helper.c:2");
  EXPECT_EQ(FunctionAt(info, scaled->entry), scaled);
  // The high end is the first address past the function, so this also checks that a range does not
  // include its end. It relies on no function with records being linked right behind "scaled".
  EXPECT_EQ(FunctionAt(info, scaled->ranges.back().high), nullptr) << "the runtime helpers after it have no records";
}

TEST(DebugInfoImage, FunctionsTellTheirReturnTypeAndWhatEachParameterPointsTo) {
  ExpectSignatures(PLACES_IMAGE);
#ifdef PLACES_CLANG_IMAGE
  ExpectSignatures(PLACES_CLANG_IMAGE);
#endif
}

TEST(DebugInfoImage, PlacesReadAsMessagesShowThem) {
  const DebugInfo info = Read(PLACES_IMAGE);
  std::string inlined;
  // The caller is an index into info.functions. If main has several inlined calls the last one is
  // kept. If it has none the text stays empty and the expectation below fails.
  for (const InlinedCall& call : info.inlinedCalls)
    if (info.functions[call.caller].name == "main") inlined = PlaceText(info, Locate(info, call.ranges.front().low));
  EXPECT_EQ(inlined, "square.h:6 in square, inlined into main at places.c:22");
  const FunctionRecord* twice = FindFunction(info, "twice");
  EXPECT_EQ(PlaceText(info, Locate(info, twice->entry)), "places.c:10 in twice");
  EXPECT_EQ(PlaceText(info, Locate(info, 0x9D07F180)), "") << "the exception handler has no records";
  // Sections of an image are where the image puts them.
  auto text = SectionOf(info, twice->entry);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->section, ".text");
  // AddressOf must undo SectionOf: the section and offset taken from an address lead back to that
  // address.
  EXPECT_EQ(AddressOf(info, ".text", text->offset), twice->entry);
}

TEST(DebugInfoImage, FunctionSymbolsAreThoseReadelfListsAndNameTheRuntimeHelpersWithoutRecords) {
  const DebugInfo info = Read(PLACES_IMAGE);
  std::map<std::string, std::uint32_t> nm;
  for (const std::string& line :
       Lines(cfconv::testing::RunCommand(std::string(READELF) + " -sW '" + std::string(PLACES_IMAGE) + "'").output)) {
    // The table's heading has eight words as well and is told apart by its type column, which
    // reads "Type". A symbol without a name lacks the eighth word and fails the extraction.
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (fields >> number >> value >> size >> type >> bind >> visibility >> index >> name && type == "FUNC")
      nm[name] = std::stoul(value, nullptr, 16);
  }
  // Both sides go through a map by name, so the order of the symbols does not matter, and of
  // several symbols with one name the last counts.
  std::map<std::string, std::uint32_t> read;
  for (const FunctionSymbol& s : info.symbols) read[s.name] = s.address;
  EXPECT_EQ(read, nm);
  // Checked first because the lookups by [] below would quietly add a missing name with address 0.
  ASSERT_TRUE(read.count("__gtdf2"));
  // Four bytes into the helper, so the symbol has to be found by the range it covers and not by
  // its start alone.
  const FunctionSymbol* helper = SymbolAt(info, read["__gtdf2"] + 4);
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->name, "__gtdf2");
  EXPECT_TRUE(helper->global);
  EXPECT_EQ(FunctionAt(info, read["__gtdf2"] + 4), nullptr);
  EXPECT_FALSE(SymbolAt(info, read["twice"])->global);
}

// The symbols of an object by name: section and value, as readelf shows them.
std::map<std::string, std::pair<std::string, std::uint32_t>> ObjectSymbols(const std::string& object) {
  // The symbol table gives a section by its number, so a first pass over the section headers
  // collects the names and the second pass looks them up.
  std::map<int, std::string> sections;
  for (const std::string& line : Lines(cfconv::testing::RunCommand(std::string(READELF) + " -SW '" + object + "'").output)) {
    auto open = line.find('[');
    auto close = line.find(']');
    // The heading "[Nr] Name" has brackets too, but no number that stoi could read.
    if (open == std::string::npos || close == std::string::npos || line.find("Nr") != std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string name;
    fields >> name;
    // stoi skips leading blanks, so "[ 3] .data" is cut to " 3" and stored as 3.
    sections[std::stoi(line.substr(open + 1, close - open - 1))] = name;
  }
  std::map<std::string, std::pair<std::string, std::uint32_t>> symbols;
  for (const std::string& line : Lines(cfconv::testing::RunCommand(std::string(READELF) + " -sW '" + object + "'").output)) {
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name)) continue;
    // An undefined symbol has "UND" where the conversion below needs a section number.
    if (type != "OBJECT" || index == "UND") continue;
    // In a relocatable object a symbol's value is its offset in its section, which is what
    // SectionOf reports for an address.
    symbols[name] = {sections[std::stoi(index)], static_cast<std::uint32_t>(std::stoul(value, nullptr, 16))};
  }
  return symbols;
}

// A function's static is "seen.0" to GCC, "main.seen" to clang.
void ExpectStorage(const std::string& object, const char* seenSymbol) {
  SCOPED_TRACE(object);
  const DebugInfo info = Read(object);
  EXPECT_TRUE(info.relocatable);
  const auto symbols = ObjectSymbols(object);
  struct Case {
    const char* name;
    const char* function;
    Storage storage;
    std::uint32_t line;
    const char* symbol;  // "" for a variable without static storage
    TypeKind kind;
  };
  const std::vector<Case> cases = {
      {"counter", "", Storage::Global, 2, "counter", TypeKind::Integer},
      {"hidden", "", Storage::FileStatic, 3, "hidden", TypeKind::Integer},
      {"ratio", "", Storage::Global, 4, "ratio", TypeKind::Float},
      {"seen", "main", Storage::FunctionStatic, 14, seenSymbol, TypeKind::Integer},
      {"table", "main", Storage::Local, 15, "", TypeKind::Array},
      {"b", "main", Storage::Parameter, 12, "", TypeKind::Pointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Variable* found = nullptr;
    // Matched by name and function together, since another function may have a variable of the
    // same name. An empty function stands for file scope.
    for (const Variable& v : info.variables)
      if (v.name == c.name && v.function == c.function) found = &v;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->storage, c.storage);
    EXPECT_EQ(PlaceText(info, found->declared), "storage.c:" + std::to_string(c.line));
    EXPECT_EQ(found->type.kind, c.kind);
    // A local or a parameter has no fixed address, so the reader must report none, and there is no
    // symbol to compare it with.
    if (*c.symbol == '\0') {
      EXPECT_FALSE(found->address.has_value());
      continue;
    }
    ASSERT_TRUE(found->address.has_value());
    ASSERT_TRUE(symbols.count(c.symbol)) << c.symbol;
    // The addresses in an object are the reader's own layout and mean nothing to readelf. Only the
    // section and offset can be compared.
    const auto place = SectionOf(info, *found->address);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->section, symbols.at(c.symbol).first);
    EXPECT_EQ(place->offset, symbols.at(c.symbol).second);
  }
  const Variable* b = nullptr;
  for (const Variable& v : info.variables)
    if (v.name == "b") b = &v;
  // The text keeps the type's name from the source, while kind and size tell that it is an 8-byte
  // floating-point type.
  EXPECT_EQ(b->type.text, "basic_float *");
  EXPECT_EQ(b->type.target->kind, TypeKind::Float);
  EXPECT_EQ(b->type.target->size, 8u);
}

TEST(DebugInfoObject, VariablesOfEveryStorageWithTheSectionAndOffsetOfTheirSymbol) {
  ExpectStorage(STORAGE_OBJECT, "seen.0");
#ifdef STORAGE_CLANG_OBJECT
  ExpectStorage(STORAGE_CLANG_OBJECT, "main.seen");
#endif
}

TEST(DebugInfoObject, CodeOfAnObjectHasThePlacesThatAddr2lineGivesForItsSections) {
  // Each function in a section of its own, all of them at 0 in the object: the reader's layout
  // tells them apart, and SectionOf gives back the section and the offset addr2line -j counts.
  const DebugInfo info = Read(PLACES_OBJECT);
  // The counts agree only when no two functions share a section: three functions in .text.a,
  // .text.b and .text.b would give two names.
  std::set<std::string> sections;
  for (const FunctionRecord& f : info.functions) sections.insert(SectionOf(info, f.entry).value_or(SectionPlace{}).section);
  EXPECT_EQ(sections.size(), info.functions.size());
  ExpectPlacesAsAddr2line(PLACES_OBJECT, ADDR2LINE);
}

TEST(DebugInfoFiles, FilesWithoutRecordsReadEmptyAndBrokenOnesAreRefusedOrReadWithoutHarm) {
  cfconv::testing::TemporaryFolder folder;
  // An image the toolkit links without -g has no records: not an error.
  const std::string stripped = (folder.path / "stripped").string();
  ASSERT_EQ(cfconv::testing::RunCommand("mipsel-linux-gnu-objcopy --strip-debug '" + std::string(PLACES_IMAGE) +
                                        "' '" + stripped + "'").exitCode, 0);
  const DebugInfo bare = Read(stripped);
  EXPECT_FALSE(bare.HasLines());
  EXPECT_TRUE(bare.functions.empty());
  // Stripping the debug records leaves the section headers, so the sections are known even where
  // no line or function is.
  EXPECT_FALSE(bare.sections.empty());
  EXPECT_FALSE(Locate(bare, 0x9D000000).Known());
  EXPECT_EQ(LineAt(bare, 0x9D000000), nullptr);

  const std::string text = (folder.path / "notes.txt").string();
  cfconv::testing::WriteFile(text, std::string("not an image\n"));
  auto refused = ReadDebugInfo(text);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, text + ": not an ELF file");
  auto missing = ReadDebugInfo((folder.path / "none").string());
  ASSERT_FALSE(missing.has_value());
  // Only the file's name is looked for; the rest of the message is left open.
  EXPECT_NE(missing.error().message.find("none"), std::string::npos);

  // Every cut of the image, and the images the converter refuses: a result either way.
  const std::string image = cfconv::testing::ReadFile(PLACES_IMAGE);
  const std::vector<std::uint8_t> bytes(image.begin(), image.end());
  // The cuts fall at 0, 97, 194 and so on, starting with empty input. As 97 is odd, they reach
  // every position within a four-byte word.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 97) {
    auto read = ReadDebugInfo(std::span(bytes.data(), cut), "cut");
    // Damage that the reading let through may show only when the tables are searched, so each
    // accepted result is asked for an address. The answer itself does not matter.
    if (read) (void)Locate(*read, 0x9D000000);
  }
  std::vector<std::uint8_t> flipped = bytes;
  // Starts behind the 52-byte ELF header, so that the file still passes for an image and the
  // damage reaches what the header leads to.
  for (std::size_t i = 0x40; i < flipped.size(); i += 61) {
    flipped[i] ^= 0x5A;
    auto read = ReadDebugInfo(flipped, "flipped");
    if (read) (void)Locate(*read, 0x9D000020);
    // The same XOR again restores the byte, 0x12 to 0x48 and back to 0x12, so each round reads an
    // image with exactly one byte changed.
    flipped[i] ^= 0x5A;
  }
  for (const auto& malformed : cfconv::testing::MalformedImages()) (void)ReadDebugInfo(malformed.bytes, malformed.what);
}

}  // namespace

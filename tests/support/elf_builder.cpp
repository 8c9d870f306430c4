/*
 * Builds small 32-bit little-endian ELF images in memory. Chained calls on the builder collect
 * sections and symbols, and Build lays them out: file header, section data, symbol table, section
 * names, section header table and, at the very end, the symbols' strings. A part's position is
 * known only once what precedes it is in place, so some fields are left zero and patched later.
 * Sizes and name offsets can be made to disagree with the contents, which gives malformed images
 * too.
 */
#include "elf_builder.h"

namespace cfconv::testing {

// Overwrites bytes that must already exist and does not grow the vector. 0x1234 is stored as 34
// 12.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = v & 0xFF;
  out[at + 1] = (v >> 8) & 0xFF;
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
}

// The top byte is cast before its shift, because it would otherwise be promoted to int, where 0x80
// or more shifted by 24 does not fit.
std::uint32_t Get32(const std::vector<std::uint8_t>& image, std::size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<std::uint32_t>(image[at + 3]) << 24;
}

// Takes the table's offset from byte 32 of the file header and counts in headers of 40 bytes, so
// it fits only images built with that header size.
std::size_t SectionHeaderAt(const std::vector<std::uint8_t>& image, std::uint32_t k) {
  return Get32(image, 32) + std::size_t{40} * k;
}

namespace {

void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// Returns the new string's offset. In a table that holds just its leading zero, "main" lands at 1
// and the next string at 6. Equal strings are stored again, not shared.
std::uint32_t AddString(std::vector<std::uint8_t>& table, const std::string& text) {
  auto at = static_cast<std::uint32_t>(table.size());
  table.insert(table.end(), text.begin(), text.end());
  table.push_back(0);
  return at;
}

}  // namespace

std::vector<std::uint8_t> WordsToBytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (auto w : words) Append32(bytes, w);
  return bytes;
}

ElfBuilder& ElfBuilder::Text(std::uint32_t address, const std::vector<std::uint32_t>& words, std::string name) {
  sections.push_back(ElfSection{std::move(name), address, WordsToBytes(words)});
  return *this;
}

ElfBuilder& ElfBuilder::Function(std::string name, std::uint32_t value, std::uint8_t info) {
  symbols.push_back(ElfSymbol{std::move(name), value, info});
  return *this;
}

// The -1 is nameOffset, which has Build add the name to the string table; 0 or more is written as
// it stands, and anything lower points at the table's end.
ElfBuilder& ElfBuilder::Object(std::string name, std::uint32_t value, std::uint32_t size, std::uint8_t info) {
  symbols.push_back(ElfSymbol{std::move(name), value, info, -1, size});
  return *this;
}

std::vector<std::uint8_t> ElfBuilder::Build() const {
  struct Header {
    std::uint32_t name, type, address, offset, size, link, entrySize, info = 0, flags = 0;
  };
  std::vector<std::uint8_t> image(52, 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  for (std::size_t i = 0; i < sizeof ident; ++i) image[i] = ident[i];
  Put16(image, 16, type);
  Put16(image, 18, machine);
  Put32(image, 20, 1);
  Put16(image, 40, 52);

  // ELF keeps entry 0 for null: name offset 0 is the empty string, and symbol 0 (16 zero bytes)
  // and section 0 are blank. The first section added therefore has index 1.
  std::vector<std::uint8_t> names(1, 0), strings(1, 0), symbolTable(16, 0);
  std::vector<Header> headers(1, Header{});
  for (const auto& section : sections) {
    // The offset is the image's size before the data goes in, so the header must be made ahead of
    // the insert.
    Header h{AddString(names, section.name), section.type, section.address,
             static_cast<std::uint32_t>(image.size()), static_cast<std::uint32_t>(section.data.size()), 0, 0};
    h.flags = section.flags;
    image.insert(image.end(), section.data.begin(), section.data.end());
    headers.push_back(h);
  }
  std::vector<std::size_t> endNames;  // entries whose name offset is set once the table is full
  for (const auto& symbol : symbols) {
    if (symbol.nameOffset < -1) endNames.push_back(symbolTable.size());
    Append32(symbolTable, symbol.nameOffset >= 0 ? static_cast<std::uint32_t>(symbol.nameOffset)
                                                  : AddString(strings, symbol.name));
    Append32(symbolTable, symbol.value);
    Append32(symbolTable, symbol.size);
    symbolTable.push_back(symbol.info);
    symbolTable.push_back(0);
    // Low byte of the section index: every symbol is tied to section 1, the first one added.
    symbolTable.push_back(1);
    symbolTable.push_back(0);
  }
  for (std::size_t at : endNames) {
    // Takes off the null symbol and divides by the 16 bytes of an entry: at 32 gives symbols[1].
    bool past = symbols[(at - 16) / 16].nameOffset == kNamePastEndOfFile;
    Put32(symbolTable, at, static_cast<std::uint32_t>(strings.size() + (past ? 1 : 0)));
  }
  auto addTable = [&](const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data,
                      std::int64_t sizeAdjust, std::uint32_t entrySize) {
    Header h{AddString(names, name), type, 0, static_cast<std::uint32_t>(image.size()),
             static_cast<std::uint32_t>(static_cast<std::int64_t>(data.size()) + sizeAdjust), 0, entrySize};
    image.insert(image.end(), data.begin(), data.end());
    headers.push_back(h);
  };
  // The header of the names takes its place now but gets its offset and size later, since the
  // tables below still add to names.
  std::uint32_t nameIndex = static_cast<std::uint32_t>(headers.size());
  std::uint32_t nameOfNames = AddString(names, ".shstrtab");
  headers.push_back(Header{nameOfNames, 3, 0, 0, 0, 0, 0});
  if (withSymbolTable) {
    addTable(".symtab", 2, symbolTable, symbolTableSizeAdjust, 16);
    // With one section, .shstrtab is 2 and .symtab is 3, so the count is now 4, the index .strtab
    // gets next.
    if (withStringTable) headers.back().link = static_cast<std::uint32_t>(headers.size());  // .strtab is next
    headers.back().info = 1;  // the null symbol is the one local
  }
  std::size_t stringIndex = headers.size();
  if (withStringTable)
    headers.push_back(Header{AddString(names, ".strtab"), 3, 0, 0,
                             static_cast<std::uint32_t>(static_cast<std::int64_t>(strings.size()) + stringTableSizeAdjust),
                             0, 0});
  headers[nameIndex].offset = static_cast<std::uint32_t>(image.size());
  headers[nameIndex].size = static_cast<std::uint32_t>(names.size());
  image.insert(image.end(), names.begin(), names.end());
  while (image.size() % 4) image.push_back(0);

  const auto headerTable = static_cast<std::uint32_t>(image.size());
  auto offsetFieldOf = [&](std::size_t index) { return headerTable + index * sectionHeaderSize + 16; };
  Put32(image, 32, headerTable);
  Put16(image, 46, sectionHeaderSize);
  Put16(image, 48, static_cast<std::uint16_t>(headers.size()));
  Put16(image, 50, static_cast<std::uint16_t>(nameIndex));
  for (const auto& h : headers) {
    std::size_t at = image.size();
    // The fields up to info reach byte 31, so sectionHeaderSize must be at least 32; the entry
    // size at 36 is written only when there is room.
    image.resize(at + sectionHeaderSize, 0);
    Put32(image, at, h.name);
    Put32(image, at + 4, h.type);
    Put32(image, at + 8, h.flags);
    Put32(image, at + 12, h.address);
    Put32(image, at + 16, h.offset);
    Put32(image, at + 20, h.size);
    Put32(image, at + 24, h.link);
    Put32(image, at + 28, h.info);
    if (sectionHeaderSize >= 40) Put32(image, at + 36, h.entrySize);
  }
  // The string table comes last, so that name offsets can point at the end of the file.
  if (withStringTable) {
    Put32(image, offsetFieldOf(stringIndex), static_cast<std::uint32_t>(image.size()));
    image.insert(image.end(), strings.begin(), strings.end());
  }
  return image;
}

// main fills six words, 24 bytes, so TouchRead starts at 0x9D000018. The call 0x0F400006 in main
// holds the word index 0x3400006, which times 4, under the top four address bits, gives that same
// address.
ElfBuilder TwoFunctionImage() {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x27BDFFE8, 0xAFBF0014, 0x0F400006, 0x00000000, 0x8FBF0014, 0x03E00008,
                        0x24020001, 0x03E00008, 0x00000000})
      .Function("main", 0x9D000000)
      .Function("TouchRead", 0x9D000018);
  return elf;
}

}  // namespace cfconv::testing

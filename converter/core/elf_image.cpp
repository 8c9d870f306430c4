#include "elf_image.h"

#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv {

namespace {

constexpr std::uint8_t kGlobalFunction = 18;  // st_info: binding global, type function

struct SectionHeaderTable {
  std::uint32_t offset = 0;     // e_shoff
  std::uint16_t entrySize = 0;  // e_shentsize
  std::uint16_t count = 0;      // e_shnum
  std::uint16_t nameIndex = 0;  // e_shstrndx
};

// Header positions are formed in 32 bits, as the image's own fields are.
std::uint32_t HeaderPosition(const SectionHeaderTable& headers, std::uint32_t index) {
  return headers.offset + static_cast<std::uint32_t>(headers.entrySize) * index;
}

void Skip(SourceFile& source, int bytes) {
  for (int i = 0; i < bytes; ++i) ReadByte(source);
}

// A name from its table: bytes up to the first zero, each the character of its code. At most
// maxBytes are taken.
std::string ReadName(SourceFile& source, std::uint64_t position, std::size_t maxBytes) {
  Seek(source, position);
  std::string name;
  for (std::size_t i = 0; i < maxBytes; ++i) {
    std::uint8_t byte = ReadByte(source);
    if (byte == 0) break;
    AppendLatin1Char(name, byte);
  }
  return name;
}

void SetRow(FunctionTable& table, std::size_t row, FunctionRow value) {
  if (row < table.rows.size())
    table.rows[row] = std::move(value);
  else
    table.rows.push_back(std::move(value));
}

}  // namespace

std::optional<std::string> CheckElfIdentification(const SourceFile& source) {
  const auto& b = source.bytes;
  bool elf = b.size() >= 6 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
  if (!elf) return "not an ELF image";
  if (b[4] != 1) return "not a 32-bit ELF image";
  if (b[5] != 1) return "not a little-endian ELF image";
  return std::nullopt;
}

ImageSummary ReadImage(SourceFile& source, std::int64_t sourceLength, const std::string& indent,
                       FunctionTable& table, const LogView& log) {
  SectionHeaderTable headers;
  Seek(source, 0);
  Skip(source, 32);
  headers.offset = ReadU32(source);
  Skip(source, 10);
  headers.entrySize = ReadU16(source);
  headers.count = ReadU16(source);
  headers.nameIndex = ReadU16(source);

  Seek(source, HeaderPosition(headers, headers.nameIndex) + 16);
  std::uint32_t nameTableOffset = ReadU32(source);

  log.appendLine("'  Functions found:");
  log.appendLine("'  Address" + indent + "Function");

  // The first section of each name from index 1 upwards; 0, the null section, when none.
  std::uint32_t textIndex = 0, symbolIndex = 0, stringIndex = 0;
  const auto fileLength = static_cast<std::uint64_t>(Length(source));
  bool walkedPastTheEnd = false;
  for (std::uint32_t k = 0; k < headers.count; ++k) {
    // Every header past the end of the file reads as zeros and so names the same section as the
    // first such header: only that first one can change an index. The same holds for headers
    // that all lie at one position.
    std::uint32_t position = HeaderPosition(headers, k);
    if (position >= fileLength) {
      if (walkedPastTheEnd) continue;
      walkedPastTheEnd = true;
    }
    if (headers.entrySize == 0 && k > 0) break;
    Seek(source, position);
    std::uint32_t nameOffset = ReadU32(source);
    // Longer than ".symtab" can match none of the three, so eight bytes decide.
    std::string name = ReadName(source, std::uint64_t{nameTableOffset} + nameOffset, 8);
    if (name == ".text" && textIndex == 0) textIndex = k;
    if (name == ".symtab" && symbolIndex == 0) symbolIndex = k;
    if (name == ".strtab" && stringIndex == 0) stringIndex = k;
  }

  ImageSummary summary;
  Seek(source, HeaderPosition(headers, textIndex));
  Skip(source, 12);
  summary.textAddress = ReadHexWord(source);
  summary.textOffset = ReadU32(source);
  summary.textSize = ReadU32(source);
  ReadU32(source);  // sh_link

  Seek(source, HeaderPosition(headers, symbolIndex) + 16);
  std::uint32_t symbolOffset = ReadU32(source);
  std::uint32_t symbolCount = ReadU32(source) / 16;

  Seek(source, HeaderPosition(headers, stringIndex) + 16);
  std::uint32_t stringOffset = ReadU32(source);

  for (std::uint32_t v = 0; v < symbolCount; ++v) {
    std::uint64_t entry = std::uint64_t{symbolOffset} + 16ull * v;
    // An entry wholly past the end reads as zeros, which no rule accepts: nothing more to find.
    if (entry >= fileLength) break;
    Seek(source, entry);
    std::uint32_t nameOffset = ReadU32(source);
    HexWord address = ReadHexWord(source);
    ReadU32(source);  // st_size
    std::uint8_t info = ReadByte(source);

    std::uint64_t namePosition = std::uint64_t{stringOffset} + nameOffset;
    if (sourceLength < 0 || namePosition > static_cast<std::uint64_t>(sourceLength)) break;
    if (info != kGlobalFunction) continue;
    std::string name = ReadName(source, namePosition, kMaxNameLength);
    if (!name.empty() && name[0] == '_') continue;

    log.appendLine("'  " + address + "  " + name);
    if (name == "main") summary.mainAddress = address;
    SetRow(table, summary.functionCount++, FunctionRow{std::move(address), std::move(name)});
  }

  log.appendLine("");
  return summary;
}

}  // namespace cfconv

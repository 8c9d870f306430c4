// The ELF image reader: the first ".text" section, the global functions and main.
//
// The reader decodes the ELF header, the section headers and the symbols as the records they are
// and refuses an image whose records do not lie inside the file or do not describe a linked MIPS
// executable. A refusal carries where in the file the fault lies and the value found there.
#pragma once

#include <elf.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "cfunction_check.h"
#include "expected.h"
#include "source_file.h"
#include "types.h"

namespace cfconv {

// Names longer than this are cut there: no compiler's identifier comes near it, and it keeps the
// listing within a small multiple of the image's size.
constexpr std::size_t kMaxNameLength = 255;

constexpr std::size_t kElfHeaderSize = sizeof(Elf32_Ehdr);

// Why a source cannot be converted, the error record of every result of converter/core: where
// in the image the bad record or field lies and the value found there (both 0 for a fault that
// lies in no byte of the image, such as the run's CFunction name), and the whole sentence for
// the run's refusal line.
struct ImageError {
  std::uint64_t offset = 0;
  std::uint64_t value = 0;
  std::string message;
  bool unreadable = false;  // the file could not be read at the offset; message is the system's reason
};

// The kind of ELF file a reader takes: the converter's linked images, or the relocatable objects
// that add_cfunction's data step reads before the link.
enum class ElfFileKind { LinkedImage, Object };

// Checks the ELF header alone, from the file's first bytes (all of them when the file is
// shorter than the header) and the file's length: identification, machine, type and the place
// of the section header table. Nothing beyond the header needs to be read for this.
Expected<Elf32_Ehdr, ImageError> ReadElfHeader(std::span<const std::uint8_t> head, std::uint64_t fileLength,
                                               ElfFileKind kind = ElfFileKind::LinkedImage);

// What the reader finds in a sound image.
struct ImageRead {
  ImageSummary summary;
  // The text section's bytes through its last word, as far as the file holds them: the words
  // of the listing (a size that is no multiple of 4 takes the bytes after the section).
  std::span<const std::uint8_t> words;
  // What the CFunction check reads; its text, and the labels it reads when a message needs
  // them, are views of the source's bytes, and its mode is the run's to set. The names that
  // only its messages show (sections, local functions, objects) have their control
  // characters escaped.
  CheckInput check;
  // The image has DWARF line records (a .debug_line section): its findings can name C lines.
  bool lineRecords = false;
};

// Reads the image, fills the table and logs the function list. Of the file it reads the ranges
// the headers name: the section headers, the section names, the text, the symbols and their
// names. Nothing is logged and the table is left as it was when the image is refused. The
// result's views are of the source's bytes, and its check reads labels from the source later:
// the source must outlive it. textFound, when given, is told the text section's size as soon
// as the headers give it, before the symbols are read: a caller can start work beside the
// reading that the text's size decides on.
using TextFound = std::function<void(std::uint32_t textSize)>;
Expected<ImageRead, ImageError> ReadImage(SourceFile& source, const std::string& indent, FunctionTable& table,
                                          const LogView& log, const TextFound& textFound = {});

}  // namespace cfconv

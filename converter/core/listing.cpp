#include "listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "hex_word.h"
#include "speed/address_order.h"

namespace cfconv {

namespace {

// A call into program flash at an address, rewritten as its BAL; a call the BAL cannot express
// adds a warning. Out of line: the walk's common case is a word that is no call.
[[gnu::noinline]] std::uint32_t RelocateCall(std::uint32_t word, std::uint32_t address, std::uint32_t textAddress,
                                             std::vector<RunMessage>& warnings) {
  CallCheck check = CheckCall(word, address, textAddress);
  if (!check.expressible) {
    // Made in place: an image can have thousands.
    char from[8], to[8];
    FormatHexWord(address, from);
    FormatHexWord(check.jalTarget, to);
    std::string& line = warnings.emplace_back().text;
    line.reserve(90);
    line.append("the call at ").append(from, sizeof from).append(" to ").append(to, sizeof to);
    line.append(" is out of reach of a BAL; its word in the listing is wrong");
  }
  return RelocateWord(word, address, textAddress);
}

constexpr std::string_view kMonths = "xxJanFebMarAprMayJunJulAugSepOctNovDec";

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Writes lines to the listing and the log, and gathers words into the pending word line: the
// indent followed by each word and one space after it. Lines are formatted straight into a
// chunk buffer, which goes to the listing's receiver whenever it fills, always at a line end.
class ListingWriter {
 public:
  ListingWriter(const std::string& indent, const LogView& log, const ListingChunk& out)
      : log_(log), out_(out), indent_(indent), capacity_(kChunkBytes), buffer_(NewBuffer(capacity_)) {}

  // The first line, with no line break before it.
  void FirstLine(std::string_view text) {
    Reserve(text.size());
    Append(text);
    if (log_.wanted) log_.appendLine(text);
  }

  // A line of its own: logged, and added to the listing after a line break.
  void Line(std::string_view text) {
    Reserve(2 + text.size());
    Append("\r\n");
    Append(text);
    if (log_.wanted) log_.appendLine(text);
  }

  // A line made of pieces, one after the other.
  void Line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    Reserve(2 + size);
    Append("\r\n");
    const std::size_t start = used_;
    for (std::string_view piece : pieces) Append(piece);
    if (log_.wanted) log_.appendLine(std::string_view(buffer_.get() + start, size));
  }

  void Word(std::uint32_t value) {
    if (wordsOnLine_ == 0) StartWordLine();
    char* at = buffer_.get() + used_;
    FormatHexWord(value, at);
    at[8] = ' ';
    used_ += 9;
    if (++wordsOnLine_ == 8) FlushLine();
  }

  // The words of a run, four bytes each, little-endian, from bytes; rewrite(value, k) gives the
  // word that the run's k-th word becomes when it is a call into program flash. The line's state
  // lives in locals while a line fills, so that the stores of its text force no reloads.
  template <typename Rewrite>
  void Words(const std::uint8_t* bytes, std::uint64_t count, Rewrite rewrite) {
    for (std::uint64_t i = 0; i < count;) {
      if (wordsOnLine_ == 0) StartWordLine();
      const int n = static_cast<int>(std::min<std::uint64_t>(count - i, 8 - wordsOnLine_));
      char* at = buffer_.get() + used_;
      for (int k = 0; k < n; ++k, ++i, at += 9) {
        const std::uint8_t* b = bytes + 4 * i;
        std::uint32_t value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        if (IsFlashCall(value)) value = rewrite(value, i);
        FormatHexWord(value, at);
        at[8] = ' ';
      }
      used_ += 9 * static_cast<std::size_t>(n);
      wordsOnLine_ += n;
      if (wordsOnLine_ == 8) FlushLine();
    }
  }

  [[gnu::noinline]] void FlushLine() {
    if (log_.wanted) log_.appendLine(std::string_view(buffer_.get() + lineStart_, used_ - lineStart_));
    wordsOnLine_ = 0;
  }

  int wordsOnLine() const { return wordsOnLine_; }

  // Ends the listing with its closing line; returns its length in bytes.
  std::uint64_t Finish() {
    Line("End CFunction");
    Reserve(2);
    Append("\r\n");
    Drain();
    return written_;
  }

 private:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

  // Left uninitialised: every byte is written before it is passed on.
  static std::unique_ptr<char[]> NewBuffer(std::size_t bytes) { return std::make_unique_for_overwrite<char[]>(bytes); }

  [[gnu::noinline]] void StartWordLine() {
    Reserve(2 + indent_.size() + 9 * 8);
    Append("\r\n");
    lineStart_ = used_;
    Append(indent_);
  }

  void Append(std::string_view text) {
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }

  // Room for the bytes of one whole line; what the buffer holds ends at a line end here.
  void Reserve(std::size_t bytes) {
    if (used_ + bytes <= capacity_) return;
    Drain();
    if (bytes > capacity_) {
      capacity_ = bytes;
      buffer_ = NewBuffer(capacity_);
    }
  }

  void Drain() {
    if (used_ == 0) return;
    out_(std::string_view(buffer_.get(), used_));
    written_ += used_;
    used_ = 0;
  }

  const LogView& log_;
  const ListingChunk& out_;
  const std::string& indent_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::size_t lineStart_ = 0;  // where the pending word line begins in the buffer
  int wordsOnLine_ = 0;
  std::uint64_t written_ = 0;
};

// A function start: the index of the word the walk meets it at, and its table row.
struct Start {
  std::uint64_t word;
  std::size_t row;
};

// The rows whose address the walk meets, by word index, rows of one word in row order. By index, not address, because the walk's
// addresses wrap past FFFFFFFC to 00000000 and its indices do not.
std::vector<Start> FunctionStarts(const ImageSummary& summary, const FunctionTable& table, std::uint32_t textAddress,
                                  std::uint64_t wordCount) {
  const std::size_t rows = std::min(summary.functionCount, table.rows.size());
  std::vector<std::uint64_t> keys;
  keys.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint32_t offset = HexValue(table.rows[row].address) - textAddress;  // modulo 2^32
    if (offset % 4 == 0 && offset / 4 < wordCount) keys.push_back(AddressKey(offset / 4, static_cast<std::uint32_t>(row)));
  }
  SortAddressKeys(keys);
  std::vector<Start> starts;
  starts.reserve(keys.size());
  for (std::uint64_t key : keys) starts.push_back({key >> 32, static_cast<std::uint32_t>(key)});
  return starts;
}

// The words that the data ranges cover, as [first, end) word indices in ascending order: a
// word is covered when it begins inside a range.
std::vector<std::pair<std::uint64_t, std::uint64_t>> DataWords(std::span<const DataRange> data,
                                                                std::uint32_t textAddress, std::uint64_t wordCount) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  auto wordAt = [&](std::uint32_t address) {
    const std::int64_t offset = std::int64_t{address} - textAddress;
    return std::clamp<std::int64_t>((offset + 3) >> 2, 0, static_cast<std::int64_t>(wordCount));
  };
  for (const DataRange& range : data) {
    const std::int64_t first = wordAt(range.first), end = wordAt(range.second);
    if (first < end) runs.emplace_back(first, end);
  }
  return runs;
}

}  // namespace

std::string MakeFileLine(const std::string& baseName, const LocalDateTime& now) {
  std::string month = now.month >= 1 && now.month <= 12
                          ? std::string(kMonths.substr(3 * now.month - 1, 3))
                          : std::string("???");
  char year[16];
  std::snprintf(year, sizeof year, "%04d", now.year);
  return "'  File " + baseName + ".bas  written " + TwoDigits(now.day) + "-" + month + "-" + year +
         "  " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::uint64_t GenerateListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                              const std::string& baseName, const std::string& indent,
                              std::span<const std::uint8_t> words, std::span<const DataRange> data,
                              const LocalDateTime& now, const LogView& log, std::vector<RunMessage>& warnings,
                              const ListingChunk& out) {
  const bool merge = IsMerge(mode);
  // "" (no main) reads as 0.
  HexWord entryWord = ToHexWord(
      static_cast<std::uint32_t>(WordDistance(HexValue(summary.mainAddress), HexValue(summary.textAddress))));
  if (merge && summary.mainAddress.empty()) {
    // Without main there is no entry; the block starts at its first word.
    entryWord = "00000000";
    warnings.push_back(Warning("the image has no function named main; the entry word is 00000000"));
  }

  const std::uint64_t wordCount = (std::uint64_t{summary.textSize} + 3) / 4;
  const std::uint32_t textAddress = HexValue(summary.textAddress);
  const std::vector<Start> starts = FunctionStarts(summary, table, textAddress, wordCount);
  const auto dataWords = DataWords(data, textAddress, wordCount);

  ListingWriter writer(indent, log, out);
  writer.FirstLine(MakeFileLine(baseName, now));
  writer.Line("'");

  // Merge opens its one block at the section's first word, so that words ahead of the first
  // function (a static helper written above it) are in the block the entry word counts from.
  // Join leaves such words out, as it does main's: no block holds them.
  bool dropWords = !merge;
  bool firstBlock = true;
  if (merge && wordCount > 0) {
    writer.Line({"CFunction ", baseName});
    writer.Line({indent, entryWord});
    firstBlock = false;
  }
  auto startFunction = [&](const std::string& name) {
    dropWords = !merge && name == "main";
    if (dropWords) return;  // main's words are dropped; its block stays open
    if (writer.wordsOnLine() != 0) writer.FlushLine();
    if (merge) {
      writer.Line({indent, "'", name});
    } else {
      if (!firstBlock) {
        writer.Line("End CFunction");
        writer.Line("'");
      }
      writer.Line({"CFunction ", name});
      writer.Line({indent, "00000000"});
    }
    firstBlock = false;
  };

  // A call into program flash is checked and rewritten wherever it is but in data; Join drops
  // main's words after their calls are checked.
  auto addressOf = [&](std::uint64_t k) { return textAddress + 4 * static_cast<std::uint32_t>(k); };
  auto relocate = [&](std::uint32_t value, std::uint64_t k) {
    return RelocateCall(value, addressOf(k), textAddress, warnings);
  };
  // The words [first, end): those the file holds in one run, the rest read as zero-filled.
  auto walkRun = [&](std::uint64_t first, std::uint64_t end) {
    const std::uint64_t whole = std::clamp<std::uint64_t>(words.size() / 4, first, end);
    if (dropWords) {
      for (std::uint64_t k = first; k < end; ++k)
        if (const std::uint32_t value = ReadHexWord(words, 4 * k); IsFlashCall(value)) relocate(value, k);
      return;
    }
    writer.Words(words.data() + 4 * first, whole - first,
                 [&](std::uint32_t value, std::uint64_t i) { return relocate(value, first + i); });
    for (std::uint64_t k = whole; k < end; ++k) {
      std::uint32_t value = ReadHexWord(words, 4 * k);
      writer.Word(IsFlashCall(value) ? relocate(value, k) : value);
    }
  };
  // The same for words that are data: as they are.
  auto walkData = [&](std::uint64_t first, std::uint64_t end) {
    if (dropWords) return;
    const std::uint64_t whole = std::clamp<std::uint64_t>(words.size() / 4, first, end);
    writer.Words(words.data() + 4 * first, whole - first, [](std::uint32_t value, std::uint64_t) { return value; });
    for (std::uint64_t k = whole; k < end; ++k) writer.Word(ReadHexWord(words, 4 * k));
  };
  // From event to event: a function start, where data begins, where it ends.
  auto next = starts.begin();
  auto nextData = dataWords.begin();
  for (std::uint64_t k = 0; k < wordCount;) {
    for (; next != starts.end() && next->word == k; ++next) startFunction(table.rows[next->row].name);
    std::uint64_t end = next == starts.end() ? wordCount : next->word;
    while (nextData != dataWords.end() && nextData->second <= k) ++nextData;
    if (nextData != dataWords.end() && nextData->first <= k) {
      end = std::min(end, nextData->second);
      walkData(k, end);
    } else {
      if (nextData != dataWords.end()) end = std::min(end, nextData->first);
      walkRun(k, end);
    }
    k = end;
  }
  if (writer.wordsOnLine() != 0) writer.FlushLine();
  if (const std::uint32_t spare = summary.textSize % 4; spare != 0)
    warnings.push_back(Warning("the .text section's size, " + std::to_string(summary.textSize) +
                               " bytes, is not a multiple of 4: its last word, at " + ToHexWord(addressOf(wordCount - 1)) +
                               ", is completed with the " + std::to_string(4 - spare) + " bytes that follow it in the file"));

  const std::uint64_t length = writer.Finish();
  log.appendLine(" ");
  log.appendLine(" ");
  return length;
}

std::size_t EstimatedListingBytes(const ImageSummary& summary, std::span<const std::uint8_t> words) {
  const std::uint64_t wordCount = (std::uint64_t{summary.textSize} + 3) / 4;
  return wordCount * 4 <= words.size() + 4 ? static_cast<std::size_t>(wordCount * 10 + 4096) : 4096;
}

}  // namespace cfconv

#include "listing.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

#include "hex_word.h"

namespace cfconv {

namespace {

constexpr std::string_view kMonths = "xxJanFebMarAprMayJunJulAugSepOctNovDec";

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Writes lines to the listing and the log, and gathers words into the pending word line: the
// indent followed by each word and one space after it.
class ListingWriter {
 public:
  ListingWriter(const std::string& indent, const LogView& log, Listing& listing)
      : log_(log), listing_(listing), indentLength_(indent.size()), lineBuffer_(indent) {
    lineBuffer_.resize(indentLength_ + 8 * 9);
  }

  // A line of its own: logged, and added to the listing after a line break.
  void Line(const std::string& text) {
    log_.appendLine(text);
    listing_ += "\r\n";
    listing_ += text;
  }

  void Word(const HexWord& word) {
    std::memcpy(NextWord(), word.data(), 8);
    EndWord();
  }
  void Word(std::uint32_t value) {
    FormatHexWord(value, NextWord());
    EndWord();
  }

  void FlushLine() {
    std::string_view line(lineBuffer_.data(), indentLength_ + 9 * wordsOnLine_);
    log_.appendLine(line);
    listing_ += "\r\n";
    listing_ += line;
    wordsOnLine_ = 0;
  }

  int wordsOnLine() const { return wordsOnLine_; }

 private:
  char* NextWord() { return lineBuffer_.data() + indentLength_ + 9 * wordsOnLine_; }
  void EndWord() {
    NextWord()[8] = ' ';
    if (++wordsOnLine_ == 8) FlushLine();
  }

  const LogView& log_;
  Listing& listing_;
  const std::size_t indentLength_;
  std::string lineBuffer_;  // the indent, then room for eight words
  int wordsOnLine_ = 0;
};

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

Listing GenerateListing(ConversionMode mode, const ImageSummary& summary, const FunctionTable& table,
                        const std::string& baseName, const std::string& indent, SourceFile& source,
                        const LocalDateTime& now, const LogView& log,
                        std::vector<std::string>& warnings) {
  const bool merge = IsMerge(mode);
  HexWord entryWord = ToHexWord(static_cast<std::uint32_t>(WordDistance(summary.mainAddress, summary.textAddress)));
  if (merge && summary.mainAddress.empty()) {
    // Without main there is no entry; the block starts at its first word.
    entryWord = "00000000";
    warnings.push_back("'  warning: the image has no function named main; the entry word is 00000000");
  }

  Seek(source, summary.textOffset);
  const std::uint64_t wordCount = (std::uint64_t{summary.textSize} + 3) / 4;

  Listing listing;
  if (wordCount * 4 <= source.bytes.size() + 4) listing.reserve(wordCount * 10 + 4096);
  ListingWriter writer(indent, log, listing);

  const std::string fileLine = MakeFileLine(baseName, now);
  listing += fileLine;
  listing += "\r\n'";
  log.appendLine(fileLine);
  log.appendLine("'");

  // Function starts sorted by address, rows of one address in row order. The walk's addresses
  // rise by 4, so a cursor finds the next start without a search. Table addresses and the walk's
  // addresses are all eight-digit HexWords, so equal text is equal value.
  struct Start {
    std::uint32_t address;
    std::size_t row;
  };
  std::vector<Start> starts;
  for (std::size_t row = 0; row < summary.functionCount && row < table.rows.size(); ++row)
    starts.push_back({HexValue(table.rows[row].address), row});
  std::stable_sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.address < b.address; });

  // Merge opens its one block at the section's first word, so that words ahead of the first
  // function (a static helper written above it) are in the block the entry word counts from.
  // Join leaves such words out, as it does main's: no block holds them.
  bool dropWords = !merge;
  bool firstBlock = true;
  if (merge && wordCount > 0) {
    writer.Line("CFunction " + baseName);
    writer.Line(indent + entryWord);
    firstBlock = false;
  }
  auto startFunction = [&](const std::string& name) {
    dropWords = !merge && name == "main";
    if (dropWords) return;  // main's words are dropped; its block stays open
    if (writer.wordsOnLine() != 0) writer.FlushLine();
    if (merge) {
      writer.Line(indent + "'" + name);
    } else {
      if (!firstBlock) {
        writer.Line("End CFunction");
        writer.Line("'");
      }
      writer.Line("CFunction " + name);
      writer.Line(indent + "00000000");
    }
    firstBlock = false;
  };

  // The address of the word about to be read. Only calls need it as a HexWord.
  std::uint32_t currentValue = HexValue(summary.textAddress);
  auto next = std::lower_bound(starts.begin(), starts.end(), currentValue,
                               [](const Start& s, std::uint32_t a) { return s.address < a; });
  for (std::uint64_t w = 0; w < wordCount; ++w) {
    if (currentValue == 0) next = starts.begin();  // the address wrapped past FFFFFFFC
    while (next != starts.end() && next->address < currentValue) ++next;
    for (; next != starts.end() && next->address == currentValue; ++next) startFunction(table.rows[next->row].name);
    // Words are read as numbers and written as their HexWords; calls are rewritten as text.
    const std::uint32_t value = ReadU32(source);
    if (!IsFlashCall(value)) {
      if (!dropWords) writer.Word(value);
    } else {
      const HexWord currentAddress = ToHexWord(currentValue);
      HexWord word = ToHexWord(value);
      CallCheck check = CheckCall(word, currentAddress, summary.textAddress);
      if (!check.expressible)
        warnings.push_back("'  warning: the call at " + currentAddress + " to " + ToHexWord(check.jalTarget) +
                           " is out of reach of a BAL; its word in the listing is wrong");
      if (!dropWords) writer.Word(RelocateWord(word, currentAddress, summary.textAddress));
    }
    currentValue += 4;
  }
  if (writer.wordsOnLine() != 0) writer.FlushLine();

  log.appendLine("End CFunction");
  log.appendLine(" ");
  log.appendLine(" ");
  listing += "\r\nEnd CFunction\r\n";
  return listing;
}

}  // namespace cfconv

#include "listing.h"

#include <cstdio>
#include <unordered_map>

#include "hex_word.h"

namespace cfconv {

namespace {

constexpr std::string_view kMonths = "xxJanFebMarAprMayJunJulAugSepOctNovDec";

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The pending word line and the two outputs every line goes to.
class ListingWriter {
 public:
  ListingWriter(const std::string& indent, const LogView& log, Listing& listing)
      : indent_(indent), log_(log), listing_(listing), lineBuffer_(indent) {}

  // A line of its own: logged, and added to the listing after a line break.
  void Line(const std::string& text) {
    log_.appendLine(text);
    listing_ += "\r\n";
    listing_ += text;
  }

  void Word(const HexWord& word) {
    lineBuffer_ += word;
    lineBuffer_ += ' ';
    if (++wordsOnLine_ == 8) FlushLine();
  }

  void FlushLine() {
    Line(lineBuffer_);
    lineBuffer_ = indent_;
    wordsOnLine_ = 0;
  }

  int wordsOnLine() const { return wordsOnLine_; }

 private:
  const std::string& indent_;
  const LogView& log_;
  Listing& listing_;
  std::string lineBuffer_;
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

  // The rows that start at each address, in row order.
  std::unordered_map<std::string, std::vector<std::size_t>> startsAt;
  for (std::size_t row = 0; row < summary.functionCount && row < table.rows.size(); ++row)
    startsAt[table.rows[row].address].push_back(row);

  std::string currentName;  // words ahead of the first function belong to none
  bool firstBlock = true;
  auto startFunction = [&](const std::string& name) {
    currentName = name;
    if (!merge && name == "main") return;  // main's words are dropped; its block stays open
    if (writer.wordsOnLine() != 0) writer.FlushLine();
    if (merge) {
      if (firstBlock) {
        writer.Line("CFunction " + baseName);
        writer.Line(indent + entryWord);
      }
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

  HexWord currentAddress = summary.textAddress;
  for (std::uint64_t w = 0; w < wordCount; ++w) {
    if (!startsAt.empty()) {
      auto starts = startsAt.find(currentAddress);
      if (starts != startsAt.end())
        for (std::size_t row : starts->second) startFunction(table.rows[row].name);
    }
    HexWord word = ReadHexWord(source);
    if (IsFlashCall(word)) {
      CallCheck check = CheckCall(word, currentAddress, summary.textAddress);
      if (!check.expressible)
        warnings.push_back("'  warning: the call at " + currentAddress + " to " + ToHexWord(check.jalTarget) +
                           " is out of reach of a BAL; its word in the listing is wrong");
      word = RelocateWord(word, currentAddress, summary.textAddress);
    }
    if (merge || currentName != "main") writer.Word(word);
    currentAddress = AdvanceAddress(currentAddress);
  }
  if (writer.wordsOnLine() != 0) writer.FlushLine();

  log.appendLine("End CFunction");
  log.appendLine(" ");
  log.appendLine(" ");
  listing += "\r\nEnd CFunction\r\n";
  return listing;
}

}  // namespace cfconv

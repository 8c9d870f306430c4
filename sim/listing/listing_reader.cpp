/*
 * Parses listing text into blocks of code words in a single pass, one line at a time. Outside a
 * block it looks only for a block's start or a stray end; inside, each line is an end, a comment
 * naming a function, or hex words, the first of which is the entry word. The first error ends the
 * reading, and no partial listing is returned. ReadListingFile loads the text and hands it to the
 * same parser.
 */
#include "listing/listing_reader.h"

#include <cctype>

#include "listing/text_file.h"

namespace cfsim {
namespace {

constexpr const char* kTooLarge = "it is larger than 64 MiB, more than any chip's program flash holds as a listing";

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  std::size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The first whitespace-separated token of s, and the rest after it.
std::string_view FirstToken(std::string_view s, std::string_view* rest) {
  // Expects s without leading blanks, or the token comes out empty. As s is a copy of the view,
  // rest may point to the caller's own variable.
  std::size_t e = 0;
  while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
  if (rest != nullptr) *rest = Trim(s.substr(e));
  return s.substr(0, e);
}

bool IsBlockStart(std::string_view line, std::string_view* rest) {
  std::string_view after;
  std::string_view first = FirstToken(line, &after);
  // The whole first token must match, so a line starting with "CFunctions" opens no block.
  if (!EqualNoCase(first, "CFunction")) return false;
  *rest = after;
  return true;
}

bool IsBlockEnd(std::string_view line) {
  std::string_view rest;
  std::string_view first = FirstToken(line, &rest);
  std::string_view second = FirstToken(rest, nullptr);
  return EqualNoCase(first, "End") && EqualNoCase(second, "CFunction");
}

bool ParseHexWord(std::string_view token, std::uint32_t* value) {
  // Exactly eight digits fill 32 bits, so the shifts lose nothing. On failure *value stays
  // untouched.
  if (token.size() != 8) return false;
  std::uint32_t v = 0;
  for (char c : token) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

auto Fail(std::size_t line, std::string what) { return Failure(std::move(what), line); }

}  // namespace

SimResult<Listing> ReadListing(std::string_view text) {
  if (text.size() > kMaxListingBytes) return Failure(kTooLarge);
  Listing result;
  bool inBlock = false;
  bool haveEntry = false;
  ListingBlock block;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A line ends at CR LF, LF or a CR alone, as the converter's --into reads a program.
    std::size_t nl = text.find_first_of("\r\n", pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && text[nl] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    ++lineNo;
    std::string_view line = Trim(raw);
    std::string_view rest;

    if (!inBlock) {
      if (IsBlockStart(line, &rest)) {
        std::string_view name = rest;
        // The name ends at a blank, a parenthesis or a comment mark, so "Foo(a)" gives "Foo".
        std::size_t cut = name.find_first_of(" \t('");
        if (cut != std::string_view::npos) name = name.substr(0, cut);
        if (name.empty()) return Fail(lineNo, "\"CFunction\" without a name");
        // Starts from a fresh block, since the previous one was moved into the result.
        block = ListingBlock{};
        block.name = std::string(name);
        block.line = lineNo;
        inBlock = true;
        haveEntry = false;
      } else if (IsBlockEnd(line)) {
        return Fail(lineNo, "\"End CFunction\" outside a CFunction block");
      }
      continue;
    }

    if (IsBlockEnd(line)) {
      if (!haveEntry) return Fail(lineNo, "block " + block.name + " has no entry word");
      // Also refuses a block with an entry word but no code, as 0 >= 0 holds.
      if (block.entryWord >= block.words.size()) {
        return Fail(lineNo,
                    "block " + block.name + ": entry word " + std::to_string(block.entryWord) +
                        " lies beyond its " + std::to_string(block.words.size()) + " code words");
      }
      result.blocks.push_back(std::move(block));
      inBlock = false;
      continue;
    }
    if (IsBlockStart(line, &rest)) {
      return Fail(lineNo, "\"CFunction\" inside block " + block.name + " (missing \"End CFunction\")");
    }
    if (line.empty()) continue;
    // The offset is the number of code words read so far: after five words it is 5, and before or
    // just after the entry word it is 0.
    if (line[0] == '\'') {
      // A comment line names the function whose words follow.
      std::string_view name = Trim(line.substr(1));
      if (!name.empty()) {
        block.functions.push_back(
            ListingFunction{std::string(name), static_cast<std::uint32_t>(block.words.size()), lineNo});
      }
      continue;
    }
    std::string_view words = line;
    // Words may be followed by a comment on the same line; unlike a comment line, it names no
    // function.
    std::size_t comment = words.find('\'');
    if (comment != std::string_view::npos) words = Trim(words.substr(0, comment));
    while (!words.empty()) {
      std::string_view token = FirstToken(words, &words);
      std::uint32_t value = 0;
      if (!ParseHexWord(token, &value)) {
        return Fail(lineNo, "\"" + std::string(token) + "\" is not an eight-digit hex word");
      }
      // The entry word stays out of words, so its value and the function offsets both count from
      // the first code word.
      if (!haveEntry) {
        block.entryWord = value;
        haveEntry = true;
      } else {
        block.words.push_back(value);
        // Grows in step with words, so index i in both refers to the same word.
        block.wordLines.push_back(static_cast<std::uint32_t>(lineNo));
      }
    }
  }
  if (inBlock) {
    // Reports the line where the block began, not the end of the text.
    return Fail(block.line, "block " + block.name + " has no \"End CFunction\"");
  }
  return result;
}

SimResult<Listing> ReadListingFile(const std::string& path) {
  SimResult<std::string> text = ReadRegularFile(path, kMaxListingBytes, kTooLarge);
  if (!text) return cfconv::Unexpected(std::move(text.error()));
  return ReadListing(*text);
}

bool SameBlockName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

const ListingBlock* FindBlock(const std::vector<ListingBlock>& blocks, std::string_view name) {
  // With duplicate names the first block wins. The pointer refers into the caller's vector and
  // lasts only while that is left unchanged.
  for (const ListingBlock& b : blocks) {
    if (EqualNoCase(b.name, name)) return &b;
  }
  return nullptr;
}

}  // namespace cfsim

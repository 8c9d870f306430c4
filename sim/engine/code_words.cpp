/*
 * Finds code by working through a list of word indices that starts with the block's entry and its
 * listed functions. Each word taken is decoded and marked, and adds the words that can run after
 * it. Words that no path arrives at stay false.
 */
#include "engine/code_words.h"

#include <cstdint>

#include "mips/decoder.h"

namespace cfsim {
namespace {

constexpr unsigned kRa = 31;

// move rd, $ra (addu or or with $zero): how the table idiom takes the table's address.
bool MovesRa(std::uint32_t word) {
  if (!mips::IsAddu(word) && !mips::IsOr(word)) return false;
  const unsigned rs = mips::field::Rs(word), rt = mips::field::Rt(word);
  return (rs == kRa && rt == 0) || (rs == 0 && rt == kRa);
}

}  // namespace

std::vector<bool> CodeWords(const ListingBlock& block) {
  const std::vector<std::uint32_t>& words = block.words;
  const std::size_t n = words.size();
  // A delay slot is set in code but not in followed, so a path that arrives at it directly still
  // goes on from there.
  std::vector<bool> code(n, false), followed(n, false);
  std::vector<std::size_t> pending;
  auto reach = [&](std::int64_t i) {
    // Indices outside the block are dropped here, so callers may pass -1 or one past the end.
    if (i >= 0 && static_cast<std::size_t>(i) < n && !followed[static_cast<std::size_t>(i)])
      pending.push_back(static_cast<std::size_t>(i));
  };
  reach(block.entryWord);
  for (const ListingFunction& f : block.functions) reach(f.wordOffset);
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    // An index can be queued twice before it is first taken.
    if (followed[i]) continue;
    followed[i] = true;
    code[i] = true;
    // Word addresses from 0: the targets that matter are relative to the branch.
    const mips::Instruction in = mips::Decode(words[i], static_cast<std::uint32_t>(4 * i));
    const auto after = static_cast<std::int64_t>(i) + 2;  // past the delay slot
    switch (in.kind) {
      case mips::Kind::Branch: {
        if (i + 1 < n) code[i + 1] = true;
        const std::int64_t target = in.target ? static_cast<std::int64_t>(*in.target / 4) : -1;
        reach(target);
        // With a bal at word 10 to word 20, which moves $ra, words 12 to 19 count as the table and
        // are not queued from here.
        const bool tableIdiom = in.links && in.unconditional && target > after - 1 && target < static_cast<std::int64_t>(n) &&
                                MovesRa(words[static_cast<std::size_t>(target)]);
        if ((!in.unconditional || in.links) && !tableIdiom) reach(after);
        break;
      }
      case mips::Kind::Jump:
      case mips::Kind::JumpRegister:
        if (i + 1 < n) code[i + 1] = true;
        break;
      case mips::Kind::JumpAndLink:
      case mips::Kind::JumpAndLinkRegister:
        if (i + 1 < n) code[i + 1] = true;
        reach(after);
        break;
      default:
        reach(static_cast<std::int64_t>(i) + 1);
        break;
    }
  }
  return code;
}

}  // namespace cfsim

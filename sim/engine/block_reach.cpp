// Which block an address or a jump reaches. The blocks of a Join listing followed each other in
// the image, without main, which a Join listing leaves out: a relative call (BAL) from one block
// to another keeps the distance it had in the image, main's words included when main lay
// between the two. So the block a call aimed at is found by trying each place main may have
// had (before each block) and each size that would make the call land on a function, and
// keeping what every relative call of the listing agrees with.
#include <algorithm>
#include <map>

#include "engine/machine.h"
#include "mips/decoder.h"

namespace cfsim {
namespace {

// Listing offsets (the blocks one after the other, without gaps) and image offsets are both
// placed at this base, so that a jump back from the first block stays a positive address.
constexpr std::int64_t kOffsetBase = 0x10000000;

}  // namespace

std::optional<std::size_t> Machine::BlockAt(std::uint64_t address) const {
  for (std::size_t b = 0; b < places_.size(); ++b) {
    if (address >= places_[b].start && address < places_[b].end) return b;
  }
  return std::nullopt;
}

// The jump that ends the block of the given address and size, if it ends in one.
std::optional<std::uint32_t> Machine::JumpEnding(std::uint64_t blockAddress, std::uint32_t blockSize) const {
  if (blockSize < 8 || !(BlockAt(blockAddress) || blockAddress >= kStubBase)) return std::nullopt;
  const auto branch = static_cast<std::uint32_t>(blockAddress + blockSize - 8);
  const mips::Kind k = mips::Decode(OriginalWord(branch), branch).kind;
  if (k == mips::Kind::Jump || k == mips::Kind::JumpAndLink || k == mips::Kind::JumpRegister ||
      k == mips::Kind::JumpAndLinkRegister || k == mips::Kind::Branch) {
    return branch;
  }
  return std::nullopt;
}

// For every block, in image offsets under main's place: where each of its functions starts.
std::map<std::int64_t, std::size_t> Machine::FunctionStartsInImage(std::size_t gap, std::int64_t mainSize) const {
  std::map<std::int64_t, std::size_t> starts;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::int64_t base = kOffsetBase + places_[b].listingOffset + (b >= gap ? mainSize : 0);
    starts.emplace(base + std::int64_t{blocks_[b].entryWord} * 4, b);
    for (const ListingFunction& f : blocks_[b].functions) starts.emplace(base + std::int64_t{f.wordOffset} * 4, b);
  }
  return starts;
}

// The relative calls (BAL) of the listing that leave their block, in listing offsets.
std::vector<Machine::RelativeCall> Machine::CallsBetweenBlocks() const {
  std::vector<RelativeCall> calls;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const std::int64_t base = kOffsetBase + places_[b].listingOffset;
    const std::int64_t end = base + static_cast<std::int64_t>(blocks_[b].words.size()) * 4;
    for (std::size_t i = 0; i < blocks_[b].words.size(); ++i) {
      const auto at = static_cast<std::uint32_t>(base + static_cast<std::int64_t>(i) * 4);
      const mips::Instruction ins = mips::Decode(blocks_[b].words[i], at);
      if (ins.kind != mips::Kind::Branch || !ins.links || !ins.target) continue;
      if (*ins.target >= base && *ins.target < end) continue;
      calls.push_back(RelativeCall{b, at, *ins.target});
    }
  }
  return calls;
}

// Whether every one of the calls lands on a function with main at this place.
bool Machine::CallsAgreeWith(const std::vector<RelativeCall>& calls, std::size_t gap, std::int64_t mainSize) const {
  const std::map<std::int64_t, std::size_t> starts = FunctionStartsInImage(gap, mainSize);
  for (const RelativeCall& c : calls) {
    const std::int64_t shift = c.block >= gap ? mainSize : 0;
    if (starts.count(c.target + shift) == 0) return false;
  }
  return true;
}

// The block the relative jump at a loaded address, from block from, aimed at when it went to
// target; nullopt when no block (or more than one) fits.
std::optional<std::size_t> Machine::JoinBlockAimedAt(std::size_t from, std::uint32_t jump, std::uint64_t target) const {
  const std::int64_t source = kOffsetBase + places_[from].listingOffset + (std::int64_t{jump} - places_[from].start);
  const std::int64_t aim = source + (static_cast<std::int64_t>(target) - jump);
  const std::size_t n = blocks_.size();
  const std::map<std::int64_t, std::size_t> starts = FunctionStartsInImage(n, 0);
  // A function at the distance the call has in the listing: main did not lie between.
  if (auto exact = starts.find(aim); exact != starts.end() && exact->second != from) return exact->second;
  const std::vector<RelativeCall> calls = CallsBetweenBlocks();
  std::optional<std::size_t> found;
  for (std::size_t gap = 1; gap < n; ++gap) {  // main between block gap - 1 and block gap
    const std::int64_t fromShift = from >= gap ? 1 : 0;
    for (const auto& [start, block] : starts) {
      const std::int64_t shift = (block >= gap ? 1 : 0) - fromShift;
      if (block == from || shift == 0) continue;
      // In image offsets: start + (block >= gap) * size == source + (from >= gap) * size + distance.
      const std::int64_t mainSize = (aim - start) * shift;
      if (mainSize <= 0 || mainSize % 4 != 0 || found == block || !CallsAgreeWith(calls, gap, mainSize)) continue;
      if (found) return std::nullopt;  // two blocks fit: say neither
      found = block;
    }
  }
  return found;
}

// The block that execution leaving block from for address meant to reach: the block a relative
// jump aimed at; else the block at the address's distance from block from in the listing; else
// the loaded block at address.
std::optional<std::size_t> Machine::BlockReached(std::size_t from, std::uint64_t address,
                                                 std::optional<std::uint32_t> jump) const {
  if (jump && BlockAt(*jump) == from && mips::Decode(OriginalWord(*jump), *jump).kind == mips::Kind::Branch) {
    if (std::optional<std::size_t> aimed = JoinBlockAimedAt(from, *jump, address)) return aimed;
  }
  const std::int64_t offset = std::int64_t{places_[from].listingOffset} + static_cast<std::int64_t>(address) -
                              std::int64_t{places_[from].start};
  for (std::size_t b = 0; b < places_.size(); ++b) {
    const std::int64_t begin = places_[b].listingOffset;
    if (b != from && offset >= begin && offset < begin + (places_[b].end - places_[b].start)) return b;
  }
  std::optional<std::size_t> at = BlockAt(address);
  if (at == from) return std::nullopt;
  return at;
}

}  // namespace cfsim

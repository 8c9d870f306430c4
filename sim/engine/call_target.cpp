#include "engine/call_target.h"

#include <optional>
#include <vector>

#include "engine/machine.h"

namespace cfsim {
namespace {

// The function a block's comment lines name at a word, if any.
std::optional<std::size_t> FunctionAtWord(const ListingBlock& block, std::uint32_t word) {
  for (std::size_t i = 0; i < block.functions.size(); ++i) {
    if (block.functions[i].wordOffset == word) return i;
  }
  return std::nullopt;
}

CallTarget EntryOf(std::span<const ListingBlock> blocks, std::span<const BlockPlace> places, std::size_t b) {
  return CallTarget{places[b].entry, b, true, true, FunctionAtWord(blocks[b], blocks[b].entryWord)};
}

std::optional<CallTarget> FunctionIn(std::span<const ListingBlock> blocks, std::span<const BlockPlace> places,
                                     std::size_t b, std::string_view name) {
  const std::vector<ListingFunction>& functions = blocks[b].functions;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (functions[i].name != name) continue;
    const std::uint32_t word = functions[i].wordOffset;
    return CallTarget{places[b].start + word * 4, b, word == blocks[b].entryWord, false, i};
  }
  return std::nullopt;
}

// "A and B", "A, B and C"
std::string Enumerate(const std::vector<std::string>& items, const char* last) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
  }
  return out;
}

}  // namespace

SimResult<CallTarget> FindCallTarget(std::span<const ListingBlock> blocks, std::span<const BlockPlace> places,
                                     std::string_view name) {
  // A block's name is what BASIC calls: its entry, even when a function inside has the same name.
  // (Names are looked up at every call of the machine's own Call by name: no list is made unless
  // one is needed for an error.)
  std::optional<std::size_t> named;
  std::vector<std::string> lines;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!SameBlockName(blocks[b].name, name)) continue;
    if (named && lines.empty()) lines.push_back(std::to_string(blocks[*named].line));
    if (named) lines.push_back(std::to_string(blocks[b].line));
    if (!named) named = b;
  }
  if (!lines.empty()) {
    return UsageError(std::to_string(lines.size()) + " blocks are named " + std::string(name) + " (at lines " +
                      Enumerate(lines, " and ") + "), which BASIC cannot tell apart");
  }
  if (named) return EntryOf(blocks, places, *named);

  // BLOCK.FUNCTION: a function inside one block, also one that shares the block's name.
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    const std::string_view blockName = name.substr(0, dot);
    const std::string_view function = name.substr(dot + 1);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (!SameBlockName(blocks[b].name, blockName)) continue;
      if (std::optional<CallTarget> found = FunctionIn(blocks, places, b, function)) return *found;
      if (SameBlockName(blocks[b].name, function)) return EntryOf(blocks, places, b);
      std::vector<std::string> held;
      for (const ListingFunction& f : blocks[b].functions) held.push_back(f.name);
      return UsageError("block " + blocks[b].name + " has no function " + std::string(function) +
                        (held.empty() ? " (its comment lines name none)" : " (it has " + Enumerate(held, " and ") + ")"));
    }
  }

  // A function that a block's comment lines name: one place, or the blocks to choose from.
  std::optional<CallTarget> found;
  std::vector<std::size_t> holders;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    std::optional<CallTarget> here = FunctionIn(blocks, places, b, name);
    if (!here) continue;
    if (!found) {
      found = std::move(here);
    } else {
      if (holders.empty()) holders.push_back(found->block);
      holders.push_back(b);
    }
  }
  if (!holders.empty()) {
    std::vector<std::string> names, choices;
    for (std::size_t b : holders) {
      names.push_back(blocks[b].name);
      choices.push_back(blocks[b].name + "." + std::string(name));
    }
    return UsageError(std::string(name) + " is in more than one block (" + Enumerate(names, " and ") +
                      "): call it as " + Enumerate(choices, " or "));
  }
  if (found) return *found;
  return UsageError("no loaded block has a function " + std::string(name));
}

std::string CallTargetText(const CallTarget& target, const ListingBlock& block) {
  const std::string function(target.FunctionName(block));
  if (target.byBlockName) return "the entry of block " + block.name + (function.empty() ? "" : " (" + function + ")");
  return "function " + function + " of block " + block.name + (target.blockEntry ? ", its entry" : "");
}

}  // namespace cfsim

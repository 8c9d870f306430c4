#include "cfunction_check.h"

// How the check works: one pass over the text's words, in address order. Each word that the
// listing holds (and no object symbol covers) is judged by the rules of kRules: some by the
// word alone (jumps, traps, floating point), some against the blocks (call and branch
// targets), some against the values that lui puts into registers, which are followed in
// program order so that the addiu, ori, load or store that completes an address can be placed
// in a section of the image. The values are forgotten at each function start, after an
// unconditional jump's delay slot, and for the caller-saved registers after a call: code after
// a jump is reached only from elsewhere, where the registers may hold something else.
// A finding is kept as a small record (Hit); its text is made only for the findings shown.
// Most words are plain computations, loads and stores that touch no followed value: these are
// told apart from the rest by DecodePlain and cost a table look-up each.
//
// A large text is cut into ranges that are checked at once. A range that begins at a function
// start begins as the pass does, with nothing followed. One that begins inside a function
// (always after a plain word, so that no delay slot is cut) begins with nothing followed too,
// and notes where its findings stop depending on that: where every register it may have got
// wrong has been written or forgotten. When the pass does follow values at such a cut, the
// range's words up to that point are checked again with those values (Settle), so the
// findings are the one pass's however the text is cut.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "data_sections.h"
#include "mips/decoder.h"
#include "mips/flash_call.h"
#include "speed/address_order.h"
#include "speed/worker_thread.h"

namespace cfconv {
namespace {

using mips::Instruction;
using mips::Kind;

// The interpreter's call table. It is reached as "lui r, 0x9D00" and "lw x, slot(r)", so every
// word one such load can reach counts as the table.
constexpr std::uint32_t kCallTable = 0x9D000000;
constexpr std::uint32_t kCallTableReach = 0x8000;

constexpr unsigned kGp = 28, kRa = 31;

// Registers a called function may change (o32): at, v0-v1, a0-a3, t0-t9, ra.
constexpr std::uint32_t kCallerSaved = 0x8300FFFEu;
constexpr std::uint32_t kEveryRegister = 0xFFFFFFFFu;

// "9D000123": an address as the listing writes its words.
std::string ToHexWord(std::uint32_t value) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 15];
  return text;
}

// ---------------------------------------------------------------------------------------------
// Where the words go: the blocks of the listing.

// A function start as the listing walk meets it. Rows with the same address start there one
// after the other, so the last of them owns the words that follow.
struct Start {
  std::uint32_t address = 0;
  std::string_view name;
  bool main = false;
};

struct Layout {
  bool merge = true;
  // The text's whole words: [begin, end). The end may be 2^32, for a text that ends at the top
  // of the address space.
  std::uint32_t begin = 0;
  std::uint64_t end = 0;
  std::vector<Start> starts;         // ascending, one per address
};

enum class Place { Outside, Ahead, Function };

struct Owner {
  Place place = Place::Outside;
  std::size_t start = 0;  // index into Layout::starts when place is Function
};

Layout LayoutOf(const CheckInput& input) {
  Layout layout;
  layout.merge = input.merge;
  layout.begin = input.textAddress;
  layout.end = std::uint64_t{input.textAddress} + input.text.size() / 4 * 4;
  std::vector<std::uint64_t> keys;
  keys.reserve(input.functions.size());
  for (std::size_t row = 0; row < input.functions.size(); ++row) {
    const std::uint32_t address = input.functions[row].address;
    if (address >= layout.begin && address < layout.end && (address - layout.begin) % 4 == 0)
      keys.push_back(AddressKey(address, static_cast<std::uint32_t>(row)));
  }
  SortAddressKeys(keys);
  // Of the rows at one address the last owns the words that follow.
  layout.starts.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k + 1 < keys.size() && keys[k + 1] >> 32 == keys[k] >> 32) continue;
    const CodeSymbol& f = input.functions[static_cast<std::uint32_t>(keys[k])];
    layout.starts.push_back({f.address, f.name, f.name == "main"});
  }
  return layout;
}

Owner OwnerOf(const Layout& layout, std::uint32_t address) {
  if (address < layout.begin || address >= layout.end) return {Place::Outside, 0};
  auto after = std::upper_bound(layout.starts.begin(), layout.starts.end(), address,
                                [](std::uint32_t a, const Start& s) { return a < s.address; });
  if (after == layout.starts.begin()) return {Place::Ahead, 0};
  return {Place::Function, static_cast<std::size_t>(after - layout.starts.begin() - 1)};
}

// The owner of an address that lies most often in the function of the word that names it (a
// branch within the function): that function's range is tried before the search over every
// start.
Owner OwnerNear(const Layout& layout, std::uint32_t address, Owner near) {
  if (near.place == Place::Function && address >= layout.begin && address < layout.end) {
    const std::size_t next = near.start + 1;
    const std::uint32_t end = next < layout.starts.size() ? layout.starts[next].address : layout.end;
    if (address >= layout.starts[near.start].address && address < end) return near;
  }
  return OwnerOf(layout, address);
}

// Whether the word at this place is written into the listing: every word in Merge; in Join
// neither main's words nor the words ahead of the first function.
bool Listed(const Layout& layout, Owner owner) {
  if (owner.place == Place::Outside) return false;
  if (layout.merge) return true;
  return owner.place == Place::Function && !layout.starts[owner.start].main;
}

// ---------------------------------------------------------------------------------------------
// Names for addresses: sections and symbols.

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The sections compilers put constants and variables into.
bool IsDataSection(const ImageSection& section) { return FindDataSection(section.name) != nullptr; }

struct BookSection {
  const ImageSection* section = nullptr;
  bool data = false;  // IsDataSection, once for all the words that reach it
};

// Of the symbols at or below an address, the one that names it: one at the greatest address;
// of several there the first in list order that the programmer wrote (".pic.x" is the
// assembler's alias of x), else the last.
struct Namer {
  const CodeSymbol* written = nullptr;
  const CodeSymbol* last = nullptr;

  void Offer(const CodeSymbol& s) {
    if (last != nullptr && s.address < last->address) return;
    if (last != nullptr && s.address > last->address) written = nullptr;
    if (written == nullptr && s.name[0] != '.') written = &s;
    last = &s;
  }
  const CodeSymbol* Chosen() const { return written != nullptr ? written : last; }
};

// The sections at once; the symbols only when a message first names an address (most images
// have no finding, and the symbols can be 100 000): then they are put in address order, once.
class AddressBook {
 public:
  explicit AddressBook(const CheckInput& input) : input_(input) {
    for (const ImageSection& s : input.sections) {
      if (!s.allocated || s.size == 0) continue;
      sections.push_back({&s, IsDataSection(s)});
      if (text == nullptr && s.name == ".text" && s.address == input.textAddress) text = &s;
    }
    std::stable_sort(sections.begin(), sections.end(), [](const BookSection& a, const BookSection& b) {
      return a.section->address < b.section->address;
    });
  }

  // The naming symbol of the address (nullptr for none).
  const CodeSymbol* NamerOf(std::uint32_t address) const {
    if (!sorted_) Sort();
    // The keys of the symbols at the greatest address at or below this one, in list order.
    auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), address,
                                  [](std::uint32_t a, std::uint64_t key) { return a < key >> 32; });
    if (after == byAddress_.begin()) return nullptr;
    auto first = after - 1;
    while (first != byAddress_.begin() && *(first - 1) >> 32 == *first >> 32) --first;
    Namer namer;
    for (auto at = first; at != after; ++at) namer.Offer(SymbolOf(static_cast<std::uint32_t>(*at)));
    return namer.Chosen();
  }

  std::vector<BookSection> sections;  // allocated, non-empty, ascending address
  const ImageSection* text = nullptr;  // the first ".text"

 private:
  // The symbol lists one after the other: a symbol's place in them is the index of its key.
  std::array<const std::vector<CodeSymbol>*, 4> Lists() const {
    return {&input_.functions, &input_.objects, &input_.labels, &readLabels_};
  }

  const CodeSymbol& SymbolOf(std::uint32_t place) const {
    for (const std::vector<CodeSymbol>* list : Lists()) {
      if (place < list->size()) return (*list)[place];
      place -= static_cast<std::uint32_t>(list->size());
    }
    return input_.functions.front();  // never: every key names a place in the lists
  }

  // The keys of every function, object and label with a name, by address; of one address in
  // list order. Kept as keys, not pointers: an image can have 100 000 labels.
  void Sort() const {
    if (input_.readLabels) readLabels_ = input_.readLabels();
    std::size_t named = 0;
    for (const std::vector<CodeSymbol>* list : Lists())
      named += static_cast<std::size_t>(std::count_if(list->begin(), list->end(), [](const CodeSymbol& s) { return !s.name.empty(); }));
    byAddress_.reserve(named);
    std::uint32_t place = 0;
    for (const std::vector<CodeSymbol>* list : Lists()) {
      for (const CodeSymbol& symbol : *list) {
        if (!symbol.name.empty()) byAddress_.push_back(AddressKey(symbol.address, place));
        ++place;
      }
    }
    SortAddressKeys(byAddress_);
    sorted_ = true;
  }

  const CheckInput& input_;
  mutable bool sorted_ = false;
  mutable std::vector<CodeSymbol> readLabels_;     // input_.readLabels's
  mutable std::vector<std::uint64_t> byAddress_;  // AddressKeys of the places in Lists()
};

bool Contains(std::uint32_t start, std::uint32_t size, std::uint32_t address) {
  return address >= start && address - start < size;
}

// The allocated section that holds the address, or nullptr.
const BookSection* SectionAt(const AddressBook& book, std::uint32_t address) {
  auto after = std::upper_bound(book.sections.begin(), book.sections.end(), address,
                                [](std::uint32_t a, const BookSection& s) { return a < s.section->address; });
  // Look at the nearest two candidates: enough for sections that do not nest.
  for (int back = 0; back < 2 && after != book.sections.begin(); ++back) {
    --after;
    if (Contains(after->section->address, after->section->size, address)) return &*after;
  }
  return nullptr;
}

// "name" when a symbol starts at the address or holds it, "" when none does.
std::string SymbolAt(const AddressBook& book, std::uint32_t address) {
  const CodeSymbol* s = book.NamerOf(address);
  if (s == nullptr) return {};
  // The linker's ".pic.NAME" stub only leads into NAME.
  if (s->address == address) return StartsWith(s->name, ".pic.") ? s->name.substr(5) : s->name;
  if (Contains(s->address, s->size, address)) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", static_cast<unsigned>(address - s->address));
    return s->name + offset;
  }
  return {};
}

// "NAME at 9D000123" or "9D000123", appended to text.
void AppendDescription(std::string& text, const AddressBook& book, std::uint32_t address) {
  const std::string name = SymbolAt(book, address);
  if (!name.empty()) text.append(name).append(" at ");
  const std::size_t at = text.size();
  text.resize(at + 8);
  for (int i = 7; i >= 0; --i, address >>= 4) text[at + static_cast<std::size_t>(i)] = "0123456789ABCDEF"[address & 15];
}

std::string Describe(const AddressBook& book, std::uint32_t address) {
  std::string text;
  AppendDescription(text, book, address);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Messages.

// Why data at an address in this section is out of the CFunction's reach, and what to do
// instead ("" when nothing can be done but leaving the access out).
struct Reason {
  std::string why, remedy;
};

Reason DataReason(const AddressBook& book, const ImageSection& section) {
  const std::string& n = section.name;
  const DataSectionName* data = FindDataSection(n);
  if (data != nullptr && data->kind == DataKind::ReadOnly) {
    return {"the string constants in " + n +
                " are not part of the listing (nor are the constant and jump tables there), and on "
                "the chip that address holds something else.",
            "Keep constants in the code: immediate values, or a table among the instructions "
            "(CFUNCTION_WORDS, CFUNCTION_BYTES or CFUNCTION_STRING of cfunction.h)."};
  }
  if (data != nullptr && StartsWith(n, ".got")) {
    return {"the global offset table in " + n +
                " is not part of the listing, and the link addresses it holds are wrong where the "
                "CFunction runs.",
            "Compile with -mno-abicalls -fno-pic."};
  }
  if (data != nullptr) {
    std::string what;
    if (StartsWith(n, ".sdata") || StartsWith(n, ".sbss") || n == ".scommon") what = "the small variables in ";
    else if (data->kind == DataKind::ZeroFilled) what = "the zero-initialised static and global variables in ";
    else what = "the static and global variables in ";
    return {what + n + " are not part of the listing, and on the chip that address belongs to the interpreter.",
            "A CFunction keeps no variables of its own: use locals, or pass the values in and out "
            "through the arguments."};
  }
  if (&section == book.text) {
    return {"that is the image's code where it was linked, and the CFunction runs at another address.",
            "Call functions directly, not through pointers, and keep no tables of code addresses."};
  }
  if (section.executable) {
    return {"the code in this " + n + " section is not part of the listing, which holds only the first .text section.",
            ""};
  }
  return {n + " is not part of the listing, which holds only the first .text section.", ""};
}

std::string SectionPhrase(const AddressBook& book, const ImageSection& section) {
  return &section == book.text ? std::string("the listing's own .text")
                               : "the " + section.name + " section";
}

// ---------------------------------------------------------------------------------------------
// What every range of one check reads; made once and shared by the ranges' threads.

struct Pass {
  Pass(const CheckInput& in, bool decodeAll)
      : input(in), layout(LayoutOf(in)), book(in), data(DataRanges(in.objects)), decodeEveryWord(decodeAll) {}

  const CheckInput& input;
  Layout layout;
  AddressBook book;
  std::vector<DataRange> data;  // DataRanges of the objects
  bool decodeEveryWord = false;  // CheckSplit's
};

// ---------------------------------------------------------------------------------------------
// The rules.

enum class Rule : std::uint8_t {
  AbsoluteJump,
  JumpThroughRegister,
  SystemCall,
  Breakpoint,
  Trap,
  FloatingPoint,
  Coprocessor2,
  NoInstruction,
  OutsideListing,
  AbsoluteCall,
  OtherBlock,
  LeftOutWords,
  WordsAhead,
  FormedAddress,
  CallTableWrite,
  DataAccess,
  GlobalOffsetTable,
  SmallData,
};

// A finding as the scan records it: enough to make its text later, if it is shown.
struct Hit {
  std::uint32_t address = 0;
  std::uint32_t word = 0;
  std::uint32_t value = 0;  // the target, or the address formed or reached
  std::uint32_t lui = 0;    // the address of the lui that began that address
  Rule rule{};
};

// What a rule's text is made from.
struct Context {
  const Pass& pass;
  const Hit& hit;
  const Instruction& in;  // the hit's word, decoded
};

std::string Describe(const Context& c, std::uint32_t address) { return Describe(c.pass.book, address); }
std::string LuiNote(const Context& c) { return " (with the lui at " + ToHexWord(c.hit.lui) + ")"; }
const char* Verb(const Context& c) { return c.in.links ? "calls " : "branches to "; }
// The section the hit's address lies in: the scan found one there.
const ImageSection& SectionOf(const Context& c) { return *SectionAt(c.pass.book, c.hit.value)->section; }
Reason DataReasonOf(const Context& c) { return DataReason(c.pass.book, SectionOf(c)); }
std::string InSection(const Context& c) { return " in " + SectionPhrase(c.pass.book, SectionOf(c)) + LuiNote(c) + ": "; }

bool JumpsThroughRegister(std::uint32_t w) { return mips::IsJr(w) && mips::field::Rs(w) != kRa; }

using Text = std::string (*)(const Context&);

// One entry per rule: the word predicate of mips/ when the word alone shows the fault
// (nullptr when the scan finds it against the blocks or the followed values), what goes wrong,
// and what to do instead ("" when there is nothing more to say). A finding's message is the
// two, one after the other.
struct RuleRow {
  Rule rule;
  bool (*word)(std::uint32_t);
  Text message;
  Text remedy;
};

constexpr RuleRow kRules[] = {
    {Rule::AbsoluteJump, mips::IsJ,
     [](const Context& c) {
       return "is an absolute jump to " + Describe(c, c.hit.value) +
              ": it lands at the link address, where the interpreter's own flash lies when the CFunction runs.";
     },
     [](const Context&) { return std::string("This is usually a tail call: compile with -fno-optimize-sibling-calls."); }},
    {Rule::JumpThroughRegister, JumpsThroughRegister,
     [](const Context& c) {
       return "jumps through " + std::string(mips::RegisterName(c.in.rs)) +
              " (a switch compiled into a jump table, or a computed jump): the addresses it jumps to are link "
              "addresses, wrong where the CFunction runs.";
     },
     [](const Context&) {
       return std::string("Compile with -fno-jump-tables -fno-tree-switch-conversion; only jr ra, the return, works.");
     }},
    {Rule::SystemCall, mips::IsSyscall,
     [](const Context&) {
       return std::string("is a system call: there is no system to call, and the chip ends in its exception handler.");
     },
     [](const Context&) { return std::string("Use the interpreter's services through its call table."); }},
    {Rule::Breakpoint, mips::IsBreak,
     [](const Context&) {
       return std::string("is a breakpoint: the chip stops in its exception handler, outside the CFunction.");
     },
     [](const Context&) {
       return std::string("Remove it (a division check compiles to one: build with -mno-check-zero-division and test "
                          "for zero in the code).");
     }},
    {Rule::Trap, mips::IsTrap,
     [](const Context&) {
       return std::string("is a trap instruction (a division check or __builtin_trap): when it fires the chip ends in "
                          "its exception handler, outside the CFunction.");
     },
     [](const Context&) { return std::string("Build with -mno-check-zero-division and test for zero in the code."); }},
    {Rule::FloatingPoint, mips::IsCop1,
     [](const Context&) {
       return std::string("is a floating-point instruction, and the PIC32MX has no floating-point unit: the chip stops "
                          "with a coprocessor-unusable exception.");
     },
     [](const Context&) { return std::string("Compile with -msoft-float."); }},
    {Rule::Coprocessor2, mips::IsCop2,
     [](const Context&) {
       return std::string("is a coprocessor 2 instruction, and the PIC32MX has no coprocessor 2: the chip stops with a "
                          "coprocessor-unusable exception.");
     },
     [](const Context&) { return std::string(); }},
    {Rule::NoInstruction, nullptr,  // Decode's Kind::Reserved
     [](const Context&) {
       return std::string("is not a MIPS32r2 instruction: the chip stops with a reserved-instruction exception.");
     },
     [](const Context&) {
       return std::string("Data kept in the code needs an object symbol with its size (.type NAME, @object and .size "
                          "NAME, N, as the tables of cfunction.h have), so that it is not taken for code.");
     }},
    {Rule::OutsideListing, nullptr,  // a call or branch target outside the text
     [](const Context& c) {
       return Verb(c) + Describe(c, c.hit.value) +
              ", which is not part of the listing (a function in another section, or a library routine linked "
              "elsewhere): the listing holds only the first .text section.";
     },
     [](const Context&) {
       return std::string("Put the function into that section, or do without the library routine.");
     }},
    {Rule::AbsoluteCall, nullptr,  // a JAL into the text that is no flash call
     [](const Context& c) {
       return "calls " + Describe(c, c.hit.value) +
              " with an absolute JAL that the listing cannot rewrite: only calls into program flash (9D0xxxxx) "
              "become position-independent BALs.";
     },
     [](const Context&) { return std::string(); }},
    {Rule::OtherBlock, nullptr,  // Join: a target in another block
     [](const Context& c) {
       // Made in one buffer: a Join listing of calling functions has a finding at every call.
       const Layout& layout = c.pass.layout;
       const Start& block = layout.starts[OwnerOf(layout, c.hit.value).start];
       std::string text;
       text.reserve(224);
       text.append(Verb(c));
       AppendDescription(text, c.pass.book, c.hit.value);
       if (block.address != c.hit.value) text.append(", inside ").append(block.name);
       text.append(", another block of the Join listing: every block is a CFunction of its own, stored wherever the "
                   "interpreter puts it, so the ")
           .append(c.in.links ? "call" : "branch")
           .append(" misses.");
       return text;
     },
     [](const Context& c) {
       const Layout& layout = c.pass.layout;
       const Start& block = layout.starts[OwnerOf(layout, c.hit.value).start];
       if (block.address == c.hit.value) return std::string("Use Merge for functions that call each other.");
       // A routine that has no block of its own (a runtime helper, a static function): only the
       // block that holds it can call it.
       const std::string name = SymbolAt(c.pass.book, c.hit.value);
       const std::string routine = name.empty() || name.find('+') != std::string::npos ? "it" : name;
       return "Use Merge, or make every call of " + routine + " from the block of " + std::string(block.name) +
              ", which holds it (a static function written below " + std::string(block.name) +
              " is part of that block).";
     }},
    {Rule::LeftOutWords, nullptr,  // Join: a target in main's words or ahead of the first function
     [](const Context& c) {
       const bool ahead = OwnerOf(c.pass.layout, c.hit.value).place == Place::Ahead;
       return Verb(c) + Describe(c, c.hit.value) + ", in " +
              (ahead ? "the words ahead of the first function" : "main's words") + ", which a Join listing leaves out.";
     },
     [](const Context& c) {
       const Owner owner = OwnerOf(c.pass.layout, c.hit.value);
       const std::string name = SymbolAt(c.pass.book, c.hit.value);
       // A routine linked after main (a runtime helper): moving code cannot bring it back.
       if (owner.place == Place::Function && !name.empty() && name != "main" && name.find('+') == std::string::npos)
         return "Use Merge, or link " + name +
                " before main (the toolkit's link puts main last, after the runtime helpers).";
       return std::string("Use Merge, or move the code into a function of its own.");
     }},
    {Rule::WordsAhead, nullptr,  // Join: words before the first function
     [](const Context& c) {
       const Layout& layout = c.pass.layout;
       const auto first = static_cast<std::uint32_t>(layout.starts.empty() ? layout.end : layout.starts.front().address);
       return "the words from " + ToHexWord(layout.begin) + " to " + ToHexWord(first - 4) +
              " come before the first function (a static function written above the first public one, say): a "
              "Join listing leaves them out, so nothing can call them.";
     },
     [](const Context&) {
       return std::string("Write static functions below the functions that call them, or use Merge.");
     }},
    {Rule::FormedAddress, nullptr,  // addiu or ori completing a lui value that lies in a section
     [](const Context& c) {
       return "forms the absolute address " + Describe(c, c.hit.value) + InSection(c) + DataReasonOf(c).why;
     },
     [](const Context& c) { return DataReasonOf(c).remedy; }},
    {Rule::CallTableWrite, nullptr,  // a store through a lui value into the call table
     [](const Context& c) {
       return "writes to " + ToHexWord(c.hit.value) + LuiNote(c) +
              ", inside the interpreter's call table: the table belongs to the interpreter.";
     },
     [](const Context&) {
       return std::string("Only read its slots (a word load from 9D000000 plus the slot's offset).");
     }},
    {Rule::DataAccess, nullptr,  // a load or store through a lui value that lies in a section
     [](const Context& c) {
       return (c.in.kind == Kind::Load ? "reads " : "writes ") + Describe(c, c.hit.value) + InSection(c) +
              DataReasonOf(c).why;
     },
     [](const Context& c) { return DataReasonOf(c).remedy; }},
    {Rule::GlobalOffsetTable, nullptr,  // $gp used after it was set up from $t9
     [](const Context&) {
       return std::string("reaches the global offset table through $gp: position-independent (abicalls) code finds "
                          "its data and functions through a table of link addresses that the listing does not carry.");
     },
     [](const Context&) { return std::string("Compile with -mno-abicalls -fno-pic."); }},
    {Rule::SmallData, nullptr,  // $gp used as the interpreter left it
     [](const Context&) {
       return std::string("reaches small data relative to $gp: a CFunction runs with the interpreter's $gp, and the "
                          "small-data sections (.sdata, .sbss) are not part of the listing.");
     },
     [](const Context&) {
       return std::string("Compile with -G0 -mno-gpopt, and keep no variables of the CFunction's own.");
     }},
};

constexpr bool RulesInOrder() {
  for (std::size_t i = 0; i < std::size(kRules); ++i)
    if (static_cast<std::size_t>(kRules[i].rule) != i) return false;
  return true;
}

static_assert(RulesInOrder(), "kRules holds the rules in the order of Rule");

const RuleRow& RowOf(Rule rule) { return kRules[static_cast<std::size_t>(rule)]; }

// The finding's text: the word as disassembly, and the rule's message and remedy.
CheckFinding FindingOf(const Pass& pass, const Hit& hit) {
  const Instruction in = mips::Decode(hit.word, hit.address);
  const Context context{pass, hit, in};
  const RuleRow& row = RowOf(hit.rule);
  std::string message = row.message(context);
  const std::string remedy = row.remedy(context);
  if (!remedy.empty()) message.append(" ").append(remedy);
  return {hit.address, mips::Disassemble(in), std::move(message)};
}

// ---------------------------------------------------------------------------------------------
// Register values formed by lui and completed by addiu, ori, loads and stores.

struct Value {
  bool known = false;
  bool exact = true;      // false once an unknown index has been added
  bool reported = false;  // the address was already reported where it was formed
  std::uint32_t value = 0;
  std::uint32_t lui = 0;  // the address of the lui that began it
};

// The 32 values. A mask says which are known, so that forgetting is one instruction: the
// value of a register outside the mask is Value{}, whatever was stored for it.
class Registers {
 public:
  Value operator[](unsigned r) const { return Known(r) ? values_[r] : Value{}; }
  bool Known(unsigned r) const { return (known_ >> r & 1) != 0; }
  bool AnyKnown() const { return known_ != 0; }
  void Set(unsigned r, const Value& v) {
    if (!v.known) return Forget(1u << r);
    values_[r] = v;
    known_ |= 1u << r;
  }
  void Forget(std::uint32_t mask) { known_ &= ~mask; }

 private:
  std::array<Value, 32> values_{};
  std::uint32_t known_ = 0;
};

// The registers whose followed values the word's result carries on (as Track follows them).
std::uint32_t CarriedFrom(std::uint32_t word) {
  const std::uint32_t rs = 1u << mips::field::Rs(word), rt = 1u << mips::field::Rt(word);
  if (mips::IsAddiu(word) || mips::IsOri(word)) return rs;
  if (mips::IsAddu(word) || mips::IsOr(word)) return rs | rt;
  return 0;
}

// One range's findings and what follows from it.
struct RangeReport {
  std::vector<Hit> hits;    // the first findings, in address order
  std::uint64_t found = 0;  // every finding, kept or not
  Registers end;            // the followed values after its last word
  // From this byte offset on, the findings and the values are the same whatever was followed
  // where the range begins; `foundBefore` of the findings lie ahead of it.
  std::size_t settled = 0;
  std::uint64_t foundBefore = 0;
};

struct Scan {
  const Pass& pass;
  std::size_t shown = 0;  // hits kept; the rest are only counted
  RangeReport report;
  Registers registers;
};

// Out of line: past the first findings a report only counts.
[[gnu::noinline]] void Keep(Scan& scan, const Hit& hit) { scan.report.hits.push_back(hit); }

inline void Report(Scan& scan, Rule rule, std::uint32_t address, std::uint32_t word, std::uint32_t value = 0,
                   std::uint32_t lui = 0) {
  ++scan.report.found;
  if (scan.report.hits.size() < scan.shown) Keep(scan, {address, word, value, lui, rule});
}

// addiu/ori on a lui value: the address of something in the image.
void CheckFormedAddress(Scan& scan, const Instruction& in) {
  if (!mips::IsAddiu(in.word) && !mips::IsOri(in.word)) return;
  const Value base = scan.registers[in.rs];
  if (!base.known || !base.exact || base.reported) return;
  const std::uint32_t address = mips::IsAddiu(in.word) ? base.value + static_cast<std::uint32_t>(in.signedImmediate)
                                                       : base.value | in.immediate;
  if (SectionAt(scan.pass.book, address) == nullptr) return;
  Report(scan, Rule::FormedAddress, in.address, in.word, address, base.lui);
}

// What the check needs of a load or store; loads and stores are plain words, and most reach
// it without Decode.
struct Access {
  std::uint32_t word = 0, address = 0;
  Kind kind = Kind::Load;
  unsigned base = 0;
  std::int32_t offset = 0;
  unsigned size = 0;
};

Access AccessOf(std::uint32_t word, std::uint32_t address, mips::PlainWord plain) {
  return {word, address, plain.kind, mips::field::Rs(word), static_cast<std::int16_t>(word & 0xFFFF), plain.size};
}

// A load or store through a lui value.
void CheckAbsoluteAccess(Scan& scan, const Access& in) {
  const Value base = scan.registers[in.base];
  if (!base.known || base.reported) return;
  const std::uint32_t address = base.value + static_cast<std::uint32_t>(in.offset);
  if (in.kind == Kind::Store && Contains(kCallTable, kCallTableReach, address)) {
    Report(scan, Rule::CallTableWrite, in.address, in.word, address, base.lui);
    return;
  }
  const BookSection* placed = SectionAt(scan.pass.book, address);
  if (placed == nullptr) return;
  // With an unknown index added the address is only near the one computed: name data sections,
  // where it still lands, but keep quiet about code.
  if (!base.exact && placed->section->executable) return;
  // A slot load reads the interpreter's table whatever the image keeps at that address (its
  // own code, or the ABI records after a small text), unless that is the image's data.
  const bool table = !placed->data && Contains(kCallTable, kCallTableReach, address);
  if (table && in.kind == Kind::Load && in.size == 4 && address % 4 == 0) return;
  Report(scan, Rule::DataAccess, in.address, in.word, address, base.lui);
}

// Any use of $gp as a base: small data.
void CheckGlobalPointer(Scan& scan, const Instruction& in) {
  const bool access = (in.kind == Kind::Load || in.kind == Kind::Store) && in.memory->base == kGp;
  const bool forms = (mips::IsAddiu(in.word) || mips::IsOri(in.word)) && in.rs == kGp;
  if (!access && !forms) return;
  const Value gp = scan.registers[kGp];
  if (gp.known && gp.exact) return;  // a constant of the function's own: the lui rules apply
  // Set up from $t9 as position-independent code does: a global offset table entry.
  Report(scan, gp.known ? Rule::GlobalOffsetTable : Rule::SmallData, in.address, in.word);
}

// Where a branch or a jal lands, against the blocks of the listing.
void CheckTarget(Scan& scan, const mips::TransferWord& transfer, std::uint32_t word, std::uint32_t address,
                 Owner from) {
  const std::uint32_t target = transfer.target;
  const Layout& layout = scan.pass.layout;
  if (target < layout.begin || target >= layout.end) {
    Report(scan, Rule::OutsideListing, address, word, target);
    return;
  }
  if (transfer.kind == Kind::JumpAndLink && !mips::IsFlashCall(word)) {
    Report(scan, Rule::AbsoluteCall, address, word, target);
    return;
  }
  if (layout.merge) return;  // every word is listed, in one block
  const Owner to = OwnerNear(layout, target, from);
  if (Listed(layout, to)) {
    if (to.start != from.start) Report(scan, Rule::OtherBlock, address, word, target);
    return;
  }
  Report(scan, Rule::LeftOutWords, address, word, target);
}

void CheckTarget(Scan& scan, const Instruction& in, Owner from) {
  if (!in.target || (in.kind != Kind::Branch && in.kind != Kind::JumpAndLink)) return;
  CheckTarget(scan, {in.kind, *in.target, in.links, in.unconditional}, in.word, in.address, from);
}

// Whether a word of this kind can be one that the word alone shows to be wrong: the word
// predicates answer as Decode's kinds do, and most decoded words (branches, calls) are none.
constexpr bool MayBreakAlone(Kind kind) {
  switch (kind) {
    case Kind::Jump: case Kind::JumpRegister: case Kind::Syscall: case Kind::Break: case Kind::Trap:
    case Kind::Coprocessor1: case Kind::Coprocessor2:
      return true;
    default:
      return false;
  }
}

// The rules that the word alone decides, and words that are no instruction at all.
void CheckWord(Scan& scan, const Instruction& in) {
  if (in.kind == Kind::Reserved) return Report(scan, Rule::NoInstruction, in.address, in.word);
  if (!MayBreakAlone(in.kind)) return;
  for (const RuleRow& row : kRules) {
    if (row.word != nullptr && row.word(in.word)) {
      return Report(scan, row.rule, in.address, in.word, in.target.value_or(0));
    }
  }
}

// The register values after the instruction.
void Track(Registers& registers, const Instruction& in) {
  Value result;
  bool produces = false;
  if (mips::IsLui(in.word)) {
    result = Value{true, true, false, static_cast<std::uint32_t>(in.immediate) << 16, in.address};
    produces = true;
  } else if ((mips::IsAddiu(in.word) || mips::IsOri(in.word)) && registers[in.rs].known) {
    result = registers[in.rs];
    if (mips::IsAddiu(in.word)) result.value += static_cast<std::uint32_t>(in.signedImmediate);
    else result.value |= in.immediate;
    // Once formed, the address has had its finding (or lies outside the image): uses of it
    // are not reported again.
    result.reported = true;
    produces = true;
  } else if (mips::IsAddu(in.word) || mips::IsOr(in.word)) {  // a move or an index
    const Value a = registers[in.rs];
    const Value b = registers[in.rt];
    if (in.rt == 0 || in.rs == 0) {
      result = in.rt == 0 ? a : b;
      produces = true;
    } else if (mips::IsAddu(in.word) && a.known != b.known) {
      result = a.known ? a : b;
      result.exact = false;
      produces = true;
    }
  }
  if (in.writes != mips::kNoRegister) registers.Set(in.writes, produces ? result : Value{});
}

// Every rule on the decoded word, and its effect on the followed values: `writes` gets the
// register it writes, `forgetNext` what to forget once its delay slot has run.
void DecodeAndCheck(Scan& scan, std::uint32_t word, std::uint32_t address, Owner owner, std::uint32_t& writes,
                    std::uint32_t& forgetNext) {
  const Instruction in = mips::Decode(word, address);
  CheckWord(scan, in);
  CheckTarget(scan, in, owner);
  CheckGlobalPointer(scan, in);
  CheckFormedAddress(scan, in);
  if (in.kind == Kind::Load || in.kind == Kind::Store) {
    CheckAbsoluteAccess(scan, {in.word, in.address, in.kind, in.memory->base, in.memory->offset, in.memory->size});
  }
  Track(scan.registers, in);
  writes = in.writes == mips::kNoRegister ? 0 : 1u << in.writes;
  // After a call the caller-saved registers hold the callee's values; after any other jump the
  // next word is reached only from elsewhere.
  if (in.links) forgetNext = kCallerSaved;
  else if (in.unconditional) forgetNext = kEveryRegister;
}

// Whether a plain word (a computation, load or store) can give no finding and does no more to
// the followed values than forget the register it writes, as Track would: most words are
// such, and they need neither Decode nor the checks.
bool Quiet(const Registers& registers, std::uint32_t word, mips::PlainWord plain) {
  if (plain.kind == Kind::Reserved) return false;
  const unsigned rs = mips::field::Rs(word);
  // A load's or store's base, and the source of addiu and ori: $gp or a followed value.
  if (plain.kind != Kind::Alu) return rs != kGp && !registers.Known(rs);
  // Of the plain words only these few take part in following values; the opcode tells them.
  // (A plain word of opcode 15 is a lui, and of 0 with function 33 or 37 an addu or an or:
  // their other fields are checked already.)
  switch (mips::field::Opcode(word)) {
    case 9: case 13: return rs != kGp && !registers.Known(rs);  // addiu, ori
    case 15: return false;                                       // lui begins a value
    case 0: {
      const unsigned function = mips::field::Function(word);
      if (function == 33 || function == 37) return !registers.Known(rs) && !registers.Known(mips::field::Rt(word));
      return true;
    }
    default: return true;
  }
}

// The check of the words at [first, last) (byte offsets into the text), beginning with the
// values `start` (nothing followed when it is null). With nothing followed at a cut inside a
// function the range may go wrong until every register that could have held a value there
// has been written or forgotten: `dependent` holds those, and the report says where the last
// went (settled).
RangeReport CheckRange(const Pass& pass, std::size_t first, std::size_t last, std::size_t shown,
                       const Registers* start) {
  const CheckInput& input = pass.input;
  const Layout& layout = pass.layout;
  Scan scan{pass, shown, {}, start != nullptr ? *start : Registers{}};
  const std::uint32_t firstAddress = layout.begin + static_cast<std::uint32_t>(first);
  const bool ahead = layout.starts.empty() || layout.starts.front().address != layout.begin;
  if (first == 0 && !layout.merge && ahead) {
    Report(scan, Rule::WordsAhead, layout.begin, mips::ReadWord(input.text, 0));
  }
  // The pass's first range and a range given its values depend on nothing before them.
  // ($zero never holds a value.)
  std::uint32_t dependent = first == 0 || start != nullptr ? 0 : kEveryRegister & ~1u;
  auto settle = [&](std::size_t offset) {
    dependent = 0;
    scan.report.settled = offset;
    scan.report.foundBefore = scan.report.found;
  };
  scan.report.settled = dependent == 0 ? first : last;

  const auto& data = pass.data;
  auto nextData = std::partition_point(data.begin(), data.end(),
                                       [&](const auto& r) { return r.second <= firstAddress; });
  auto nextStart = std::lower_bound(layout.starts.begin(), layout.starts.end(), firstAddress,
                                    [](const Start& s, std::uint32_t a) { return s.address < a; });
  Owner owner = OwnerOf(layout, firstAddress);
  bool listed = Listed(layout, owner);
  std::uint32_t pendingForget = 0;  // registers to forget once the delay slot has run

  // The word at the offset, which the listing holds and no object covers.
  auto checkWord = [&](std::size_t offset) {
    const std::uint32_t address = layout.begin + static_cast<std::uint32_t>(offset);
    const std::uint32_t word = mips::ReadWord(input.text, offset);
    const mips::PlainWord plain = mips::DecodePlain(word);
    std::uint32_t forgetNext = 0;
    std::uint32_t writes = plain.writes == mips::kNoRegister ? 0 : 1u << plain.writes;
    if (pass.decodeEveryWord) {
      DecodeAndCheck(scan, word, address, owner, writes, forgetNext);
    } else if (Quiet(scan.registers, word, plain)) {
      scan.registers.Forget(writes);
    } else if (mips::IsReturn(word)) {  // the one jump that works anywhere; the next word starts afresh
      forgetNext = kEveryRegister;
    } else if (plain.kind == Kind::Alu && mips::IsLui(word)) {  // no finding, a value begins
      if (writes != 0) scan.registers.Set(plain.writes, Value{true, true, false, (word & 0xFFFF) << 16, address});
    } else if ((plain.kind == Kind::Load || plain.kind == Kind::Store) && mips::field::Rs(word) != kGp) {
      CheckAbsoluteAccess(scan, AccessOf(word, address, plain));  // through a value
      scan.registers.Forget(writes);
    } else if (const mips::TransferWord transfer = mips::DecodeTransfer(word, address);
               transfer.kind != Kind::Reserved) {  // a branch or a call: only its target can be wrong
      CheckTarget(scan, transfer, word, address, owner);
      writes = transfer.links ? 1u << kRa : 0;
      scan.registers.Forget(writes);
      forgetNext = transfer.links ? kCallerSaved : transfer.unconditional ? kEveryRegister : 0;
    } else {
      DecodeAndCheck(scan, word, address, owner, writes, forgetNext);
    }
    scan.registers.Forget(pendingForget);
    if (dependent != 0) {
      // A written register depends on the range's start only through the values it carries on.
      dependent = ((dependent & ~writes) | ((CarriedFrom(word) & dependent) != 0 ? writes : 0)) & ~pendingForget;
      if (dependent == 0) settle(offset + 4);
    }
    pendingForget = forgetNext;
  };

  // The walk goes from event to event: a function start, where an object's words begin, where
  // they end. Between two, every word is checked alike. An edge that is no word's start falls on
  // the next word (an object covers the words that begin inside it).
  auto offsetOf = [&](std::uint32_t address) { return (std::size_t{address} - layout.begin + 3) / 4 * 4; };
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  for (std::size_t offset = first; offset + 4 <= last;) {
    const std::uint32_t address = layout.begin + static_cast<std::uint32_t>(offset);
    if (nextStart != layout.starts.end() && nextStart->address == address) {
      owner = {Place::Function, static_cast<std::size_t>(nextStart - layout.starts.begin())};
      listed = Listed(layout, owner);
      ++nextStart;
      scan.registers.Forget(kEveryRegister);
      pendingForget = 0;
      if (dependent != 0) settle(offset);
    }
    const std::size_t nextStartAt = nextStart != layout.starts.end() ? offsetOf(nextStart->address) : kNever;
    while (nextData != data.end() && nextData->second <= address) ++nextData;
    if (nextData != data.end() && nextData->first <= address) {  // an object's words: no code
      scan.registers.Forget(kEveryRegister);
      pendingForget = 0;
      if (dependent != 0) settle(offset);
      offset = std::min(offsetOf(nextData->second), nextStartAt);
      continue;
    }
    const std::size_t eventAt = std::min(nextStartAt, nextData != data.end() ? offsetOf(nextData->first) : kNever);
    const std::size_t runEnd = std::min(eventAt, last / 4 * 4);
    if (listed) {
      for (; offset < runEnd; offset += 4) checkWord(offset);
    }
    offset = runEnd;
  }
  scan.report.end = scan.registers;
  if (dependent != 0) scan.report.foundBefore = scan.report.found;
  return std::move(scan.report);
}

// The range given the values the pass follows where it begins, from the range as checked
// with nothing followed: its words up to where it settled are checked again with those
// values, or, when the findings kept there may not reach far enough, all of it.
RangeReport Settle(const Pass& pass, std::size_t first, std::size_t last, std::size_t shown, RangeReport range,
                   const Registers& values) {
  const bool allKept = range.hits.size() == range.found;
  if (shown != 0 && !allKept) return CheckRange(pass, first, last, shown, &values);
  RangeReport again = CheckRange(pass, first, range.settled, shown, &values);
  const std::uint32_t settledAddress = pass.layout.begin + static_cast<std::uint32_t>(range.settled);
  for (const Hit& hit : range.hits) {
    if (hit.address >= settledAddress && again.hits.size() < shown) again.hits.push_back(hit);
  }
  again.found += range.found - range.foundBefore;
  if (range.settled < last) again.end = range.end;
  return again;
}

// Where the text is cut into ranges: byte offsets, 0 first and the text's size last, no range
// shorter than the split's minimum. A cut is a function start where one is near, otherwise the
// first word after a plain word (no delay slot is cut).
std::vector<std::size_t> Cuts(const Pass& pass, const CheckSplit& split) {
  const Layout& layout = pass.layout;
  const std::size_t textBytes = pass.input.text.size() / 4 * 4;
  std::vector<std::size_t> cuts{0};
  const std::size_t minimum = std::max<std::size_t>(split.minimumBytes / 4 * 4, 4);
  const std::size_t ranges = std::min(split.ranges, textBytes / minimum);
  for (std::size_t i = 1; i < ranges; ++i) {
    const std::size_t wanted = std::max(textBytes / ranges * i / 4 * 4, cuts.back() + minimum);
    const std::size_t near = std::min(textBytes, wanted + std::max<std::size_t>(minimum / 4 / 4 * 4, 4));
    auto start = std::lower_bound(layout.starts.begin(), layout.starts.end(), wanted,
                                  [&](const Start& s, std::size_t w) { return s.address - layout.begin < w; });
    std::size_t cut = near;
    if (start != layout.starts.end() && start->address - layout.begin < near) {
      cut = start->address - layout.begin;
    } else {
      for (std::size_t at = wanted; at < near; at += 4) {
        if (mips::DecodePlain(mips::ReadWord(pass.input.text, at - 4)).kind != Kind::Reserved) {
          cut = at;
          break;
        }
      }
    }
    if (cut >= near || textBytes - cut < minimum) break;
    cuts.push_back(cut);
  }
  cuts.push_back(textBytes);
  return cuts;
}

// The findings of these hits.
std::vector<CheckFinding> FindingsOf(const Pass& pass, std::vector<Hit>::const_iterator first,
                                     std::vector<Hit>::const_iterator last) {
  std::vector<CheckFinding> findings;
  findings.reserve(static_cast<std::size_t>(last - first));
  for (auto hit = first; hit != last; ++hit) findings.push_back(FindingOf(pass, *hit));
  return findings;
}

}  // namespace

CheckSplit DefaultCheckSplit() {
  if (ProcessorsToRunOn() < 2) return {1, 16 << 10};
  return {16, 16 << 10};
}

// The ranges are taken one at a time, by the thread beside the caller and by Finish, so that
// the work is done however late the thread starts; each keeps its first `shown` findings as
// small records. As they end they are gone through in address order (Advance): the ranges
// cut where the pass follows values are settled, and the findings shown get their text, by
// whichever thread is free, most often the one beside the caller while the caller still
// writes the listing.
struct CheckRun::Work {
  Work(const CheckInput& in, std::size_t shownFindings, const CheckSplit& how)
      : input(in), shown(shownFindings), split(how) {}

  // The pass and its cuts, made by whichever thread comes first. A failure (out of memory)
  // leaves them unmade for the other to try, and reaches Finish through the thread's Join.
  void Prepare() {
    std::lock_guard<std::mutex> lock(preparing);
    if (prepared) return;
    pass.emplace(input, split.decodeEveryWord);
    if (pass->layout.begin != pass->layout.end) {
      cuts = Cuts(*pass, split);
      reports.resize(cuts.size() - 1);
      ended = std::vector<std::atomic<bool>>(reports.size());
    }
    prepared = true;
  }

  void TakeRanges() {
    for (std::size_t r; !stop && (r = next++) < reports.size();) {
      reports[r] = CheckRange(*pass, cuts[r], cuts[r + 1], shown, nullptr);
      ended[r] = true;
      Advance(false);
    }
  }

  // Goes through the ended ranges from where the last call stopped. One thread at a time: one
  // that does not `wait` leaves the work to a thread already at it, which looks again for
  // ranges ended meanwhile before it leaves.
  void Advance(bool wait) {
    for (;;) {
      std::unique_lock<std::mutex> lock(advancing, std::defer_lock);
      if (wait) lock.lock();
      else if (!lock.try_lock()) return;
      for (; frontier < reports.size() && ended[frontier]; ++frontier) GoThrough(frontier);
      lock.unlock();
      if (frontier == reports.size() || !ended[frontier]) return;
    }
  }

  void GoThrough(std::size_t r) {
    RangeReport& range = reports[r];
    const std::size_t room = shown - std::min(shown, findings.size());
    if (values.AnyKnown() && range.settled > cuts[r]) {
      range = Settle(*pass, cuts[r], cuts[r + 1], room, std::move(range), values);
    }
    values = range.end;
    found += range.found;
    const auto take = static_cast<std::ptrdiff_t>(std::min(range.hits.size(), room));
    std::vector<CheckFinding> shownHere = FindingsOf(*pass, range.hits.begin(), range.hits.begin() + take);
    findings.insert(findings.end(), std::make_move_iterator(shownHere.begin()), std::make_move_iterator(shownHere.end()));
    range.hits = {};
  }

  // Waits for the thread beside the caller, and throws what it threw.
  void JoinBeside() {
    if (!beside) return;
    const std::unique_ptr<WorkerThread> thread = std::move(beside);
    thread->Join();
  }

  const CheckInput& input;
  const std::size_t shown;
  const CheckSplit split;
  std::mutex preparing;
  bool prepared = false;
  std::optional<Pass> pass;
  std::vector<std::size_t> cuts;
  std::vector<RangeReport> reports;  // each range's, as checked with nothing followed at its start
  std::vector<std::atomic<bool>> ended;  // of each range
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<WorkerThread> beside;
  // What Advance has gone through: the ranges before `frontier`.
  std::mutex advancing;
  std::atomic<std::size_t> frontier{0};
  Registers values;  // what the pass follows where the range at the frontier begins
  std::uint64_t found = 0;
  std::vector<CheckFinding> findings;  // the first `shown`
};

namespace {
// Whether the text is cut into ranges enough for a thread beside the caller.
bool RangesBeside(const CheckInput& input, const CheckSplit& split) {
  return split.ranges >= 2 && input.text.size() >= 2 * split.minimumBytes;
}
}  // namespace

CheckRun::CheckRun(const CheckInput& input, std::size_t shown, const CheckSplit& split, bool beside)
    : CheckRun(input, shown, split,
               beside && RangesBeside(input, split) ? WorkerThread::StartWaiting({CurrentProcessor()}) : nullptr) {}

CheckRun::CheckRun(const CheckInput& input, std::size_t shown, const CheckSplit& split,
                   std::unique_ptr<WorkerThread> waiting)
    : work_(std::make_unique<Work>(input, shown, split)) {
  if (!waiting || !RangesBeside(input, split)) return;  // without a thread Finish does it all
  waiting->Give([work = work_.get()] {
    if (work->stop) return;
    work->Prepare();
    work->TakeRanges();
  });
  work_->beside = std::move(waiting);
}

CheckRun::~CheckRun() { Cancel(); }

void CheckRun::Cancel() {
  work_->stop = true;
  try {
    work_->JoinBeside();
  } catch (...) {  // a failure nobody asks the report of
  }
}

CheckReport CheckRun::Finish() {
  Work& work = *work_;
  work.Prepare();
  work.TakeRanges();
  work.JoinBeside();
  work.Advance(true);
  CheckReport report;
  report.notShown = work.found - work.findings.size();
  report.findings = std::move(work.findings);
  return report;
}

CheckReport CheckCFunction(const CheckInput& input, std::size_t shown, const CheckSplit& split) {
  return CheckRun(input, shown, split, true).Finish();
}

CheckReport CheckCFunction(const CheckInput& input, std::size_t shown) {
  return CheckCFunction(input, shown, DefaultCheckSplit());
}

std::vector<CheckFinding> CheckCFunction(const CheckInput& input) {
  return CheckCFunction(input, std::numeric_limits<std::size_t>::max()).findings;
}

}  // namespace cfconv

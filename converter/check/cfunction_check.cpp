#include "cfunction_check.h"

// How the check works: one pass over the text's words, in address order. Each word that the
// listing holds (and no object symbol covers) is decoded and judged on its own (jumps, traps,
// call targets against the blocks), and the values that lui puts into registers are followed
// in program order, so that the addiu, ori, load or store that completes an address can be
// placed in a section of the image. The values are forgotten at each function start, after
// an unconditional jump's delay slot, and for the caller-saved registers after a call: code
// after a jump is reached only from elsewhere, where the registers may hold something else.
// Apart from the findings the pass keeps nothing per word; time grows with the text's size.
// Since a function start forgets everything, a large text is cut at function starts into
// ranges that are checked at once, each as the pass would (CheckRange).
// Most words are plain computations, loads and stores that touch no followed value: these are
// told apart from the rest by DecodePlain and cost a table look-up each.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <exception>
#include <cstdio>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "data_sections.h"
#include "flash_call.h"
#include "mips/decoder.h"
#include "worker_thread.h"

namespace cfconv {
namespace {

using mips::Instruction;
using mips::Kind;

// The interpreter's call table. It is reached as "lui r, 0x9D00" and "lw x, slot(r)", so every
// word one such load can reach counts as the table.
constexpr std::uint32_t kCallTable = 0x9D000000;
constexpr std::uint32_t kCallTableReach = 0x8000;

constexpr unsigned kGp = 28, kRa = 31;
constexpr std::uint32_t kReturn = 0x03E00008;  // jr ra

// Registers a called function may change (o32): at, v0-v1, a0-a3, t0-t9, ra.
constexpr std::uint32_t kCallerSaved = 0x8300FFFEu;

// "9D000123": an address as the listing writes its words.
std::string ToHexWord(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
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
  std::uint32_t begin = 0, end = 0;  // the text's whole words: [begin, end)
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
  layout.end = input.textAddress + static_cast<std::uint32_t>(input.text.size() / 4 * 4);
  // Sorted as (address, row) keys: the order of a stable sort by address, without its buffer.
  std::vector<std::uint64_t> keys;
  keys.reserve(input.functions.size());
  for (std::size_t row = 0; row < input.functions.size(); ++row) {
    const std::uint32_t address = input.functions[row].address;
    if (address >= layout.begin && address < layout.end && (address - layout.begin) % 4 == 0)
      keys.push_back(std::uint64_t{address} << 32 | row);
  }
  std::sort(keys.begin(), keys.end());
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

// std::call_once, with what the job throws passed on outside it, to this caller and to every
// later one: no exception may unwind through pthread_once, which ends the process where the
// program brings its own unwinder (cfconv-cli links libgcc statically), so an out-of-memory
// here would abort instead of ending the run with its one line.
class Once {
 public:
  template <typename Job>
  void Run(Job&& job) {
    std::call_once(flag_, [&] {
      try {
        job();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::once_flag flag_;
  std::exception_ptr failure_;  // written inside call_once, read after it
};

struct BookSection {
  const ImageSection* section = nullptr;
  bool data = false;  // IsDataSection, once for all the words that reach it
};

// The sections at once; the symbols only when a message first names an address (most
// images have no finding, and the symbols can be 100 000): threads of one check share it.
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

  // Functions, objects and labels with a name, ascending; of one address in list order.
  const std::vector<const CodeSymbol*>& Symbols() const {
    sorted_.Run([this] {
      if (input_.readLabels) readLabels_ = input_.readLabels();
      symbols_.reserve(input_.functions.size() + input_.objects.size() + input_.labels.size() + readLabels_.size());
      const std::vector<CodeSymbol>* lists[] = {&input_.functions, &input_.objects, &input_.labels, &readLabels_};
      for (const std::vector<CodeSymbol>* list : lists) {
        for (const CodeSymbol& symbol : *list) {
          if (!symbol.name.empty()) symbols_.push_back(&symbol);
        }
      }
      std::stable_sort(symbols_.begin(), symbols_.end(),
                       [](const CodeSymbol* a, const CodeSymbol* b) { return a->address < b->address; });
    });
    return symbols_;
  }

  std::vector<BookSection> sections;  // allocated, non-empty, ascending address
  const ImageSection* text = nullptr;  // the first ".text"

 private:
  const CheckInput& input_;
  mutable Once sorted_;
  mutable std::vector<CodeSymbol> readLabels_;  // input_.readLabels's
  mutable std::vector<const CodeSymbol*> symbols_;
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
  const std::vector<const CodeSymbol*>& symbols = book.Symbols();
  auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                [](std::uint32_t a, const CodeSymbol* s) { return a < s->address; });
  if (after == symbols.begin()) return {};
  const CodeSymbol* s = *(after - 1);
  // Of several names at one address, prefer one the programmer wrote (".pic.x" is the
  // assembler's alias of x).
  for (auto at = after - 1; (*at)->address == s->address; --at) {
    if ((*at)->name[0] != '.') s = *at;
    if (at == symbols.begin()) break;
  }
  // The linker's ".pic.NAME" stub only leads into NAME.
  if (s->address == address) return StartsWith(s->name, ".pic.") ? s->name.substr(5) : s->name;
  if (Contains(s->address, s->size, address)) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", static_cast<unsigned>(address - s->address));
    return s->name + offset;
  }
  return {};
}

// "NAME at 9D000123" or "9D000123".
std::string Describe(const AddressBook& book, std::uint32_t address) {
  std::string name = SymbolAt(book, address);
  return name.empty() ? ToHexWord(address) : name + " at " + ToHexWord(address);
}

// ---------------------------------------------------------------------------------------------
// Messages.

// Why data at an address in this section is out of the CFunction's reach, and what to do.
std::string DataReason(const AddressBook& book, const ImageSection& section) {
  const std::string& n = section.name;
  const DataSectionName* data = FindDataSection(n);
  if (data != nullptr && data->kind == DataKind::ReadOnly) {
    return "the string constants in " + n +
           " are not part of the listing (nor are the constant and jump tables there), and on "
           "the chip that address holds something else. Keep constants in the code: immediate "
           "values, or a table among the instructions (CFUNCTION_WORDS, CFUNCTION_BYTES or "
           "CFUNCTION_STRING of cfunction.h)";
  }
  if (data != nullptr && StartsWith(n, ".got")) {
    return "the global offset table in " + n +
           " is not part of the listing, and the link addresses it holds are wrong where the "
           "CFunction runs. Compile with -mno-abicalls -fno-pic";
  }
  if (data != nullptr) {
    std::string what;
    if (StartsWith(n, ".sdata") || StartsWith(n, ".sbss") || n == ".scommon") what = "the small variables in ";
    else if (data->kind == DataKind::ZeroFilled) what = "the zero-initialised static and global variables in ";
    else what = "the static and global variables in ";
    return what + n +
           " are not part of the listing, and on the chip that address belongs to the "
           "interpreter. A CFunction keeps no variables of its own: use locals, or pass the "
           "values in and out through the arguments";
  }
  if (&section == book.text) {
    return "that is the image's code where it was linked, and the CFunction runs at another "
           "address. Call functions directly, not through pointers, and keep no tables of code "
           "addresses";
  }
  if (section.executable) {
    return "the code in this " + n + " section is not part of the listing, which holds only "
           "the first .text section";
  }
  return n + " is not part of the listing, which holds only the first .text section";
}

std::string SectionPhrase(const AddressBook& book, const ImageSection& section) {
  return &section == book.text ? std::string("the listing's own .text")
                               : "the " + section.name + " section";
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

struct Scan {
  const CheckInput& input;
  const Layout& layout;
  const AddressBook& book;
  std::size_t shown = 0;  // findings kept with their text; the rest are only counted
  CheckReport report;
  Registers registers{};
};

// The message is made only for a finding that is kept: text with many bad words has one
// finding in a few words, and their lines would outgrow the listing.
template <typename Message>
void Report(Scan& scan, const Instruction& in, Message&& message) {
  if (scan.report.findings.size() >= scan.shown) {
    ++scan.report.notShown;
    return;
  }
  scan.report.findings.push_back({in.address, mips::Disassemble(in), message()});
}

// The same for a word that was not decoded: it is, only when its finding is kept.
template <typename Message>
void Report(Scan& scan, std::uint32_t word, std::uint32_t address, Message&& message) {
  if (scan.report.findings.size() >= scan.shown) {
    ++scan.report.notShown;
    return;
  }
  Report(scan, mips::Decode(word, address), message);
}

std::string LuiNote(const Value& v) { return " (with the lui at " + ToHexWord(v.lui) + ")"; }

// addiu/ori on a lui value: the address of something in the image.
void CheckFormedAddress(Scan& scan, const Instruction& in) {
  const unsigned opcode = in.word >> 26;
  if (opcode != 9 && opcode != 13) return;
  const Value base = scan.registers[in.rs];
  if (!base.known || !base.exact || base.reported) return;
  const std::uint32_t address = opcode == 9 ? base.value + static_cast<std::uint32_t>(in.signedImmediate)
                                            : base.value | in.immediate;
  const BookSection* placed = SectionAt(scan.book, address);
  if (placed == nullptr) return;
  const ImageSection* section = placed->section;
  Report(scan, in, [&] { return "forms the absolute address " + Describe(scan.book, address) + " in " +
                       SectionPhrase(scan.book, *section) + LuiNote(base) + ": " +
                       DataReason(scan.book, *section) + "."; });
}

// A load or store through a lui value.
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
  return {word, address, plain.kind, word >> 21 & 31, static_cast<std::int16_t>(word & 0xFFFF), plain.size};
}

void CheckAbsoluteAccess(Scan& scan, const Access& in) {
  const Value base = scan.registers[in.base];
  if (!base.known || base.reported) return;
  const std::uint32_t address = base.value + static_cast<std::uint32_t>(in.offset);
  if (in.kind == Kind::Store && Contains(kCallTable, kCallTableReach, address)) {
    Report(scan, in.word, in.address, [&] { return "writes to " + ToHexWord(address) + LuiNote(base) +
                         ", inside the interpreter's call table: the table belongs to the "
                         "interpreter. Only read its slots (a word load from 9D000000 plus the "
                         "slot's offset)."; });
    return;
  }
  const BookSection* placed = SectionAt(scan.book, address);
  if (placed == nullptr) return;
  const ImageSection* section = placed->section;
  // With an unknown index added the address is only near the one computed: name data sections,
  // where it still lands, but keep quiet about code.
  if (!base.exact && section->executable) return;
  // A slot load reads the interpreter's table whatever the image keeps at that address (its
  // own code, or the ABI records after a small text), unless that is the image's data.
  const bool table = !placed->data && Contains(kCallTable, kCallTableReach, address);
  if (table && in.kind == Kind::Load && in.size == 4 && address % 4 == 0) return;
  const char* verb = in.kind == Kind::Load ? "reads " : "writes ";
  Report(scan, in.word, in.address, [&] { return verb + Describe(scan.book, address) + " in " + SectionPhrase(scan.book, *section) +
                       LuiNote(base) + ": " + DataReason(scan.book, *section) + "."; });
}

// Any use of $gp as a base: small data.
void CheckGlobalPointer(Scan& scan, const Instruction& in) {
  const unsigned opcode = in.word >> 26;
  const bool access = (in.kind == Kind::Load || in.kind == Kind::Store) && in.memory->base == kGp;
  const bool forms = (opcode == 9 || opcode == 13) && in.rs == kGp;
  if (!access && !forms) return;
  const Value gp = scan.registers[kGp];
  if (gp.known && gp.exact) return;  // a constant of the function's own: the lui rules apply
  if (gp.known) {
    // Set up from $t9 as position-independent code does: a global offset table entry.
    Report(scan, in, [&] { return std::string("reaches the global offset table through $gp: position-independent "
                     "(abicalls) code finds its data and functions through a table of link "
                     "addresses that the listing does not carry. Compile with -mno-abicalls "
                     "-fno-pic."); });
    return;
  }
  Report(scan, in, [&] { return std::string("reaches small data relative to $gp: a CFunction runs with the interpreter's "
                   "$gp, and the small-data sections (.sdata, .sbss) are not part of the "
                   "listing. Compile with -G0 -mno-gpopt, and keep no variables of the "
                   "CFunction's own."); });
}

// Where a call or branch lands, against the blocks of the listing.
void CheckTarget(Scan& scan, const Instruction& in, Owner from) {
  if (!in.target || (in.kind != Kind::Branch && in.kind != Kind::JumpAndLink)) return;
  const std::uint32_t target = *in.target;
  const bool call = in.links;
  const char* verb = call ? "calls " : "branches to ";
  if (target < scan.layout.begin || target >= scan.layout.end) {
    Report(scan, in, [&] { return verb + Describe(scan.book, target) +
                         ", which is not part of the listing (a function in another section, "
                         "or a library routine linked elsewhere): the listing holds only the "
                         "first .text section. Put the function into that section, or do without "
                         "the library routine."; });
    return;
  }
  if (in.kind == Kind::JumpAndLink && !IsFlashCall(in.word)) {
    Report(scan, in, [&] { return "calls " + Describe(scan.book, target) +
                         " with an absolute JAL that the listing cannot rewrite: only calls "
                         "into program flash (9D0xxxxx) become position-independent BALs."; });
    return;
  }
  if (scan.layout.merge) return;  // every word is listed, in one block
  const Owner to = OwnerOf(scan.layout, target);
  if (Listed(scan.layout, to)) {
    if (to.start == from.start) return;
    Report(scan, in, [&] {
      const Start& block = scan.layout.starts[to.start];
      const std::string where = block.address == target
                                    ? ", another block of the Join listing"
                                    : ", inside " + std::string(block.name) + ", another block of the Join listing";
      return verb + Describe(scan.book, target) + where +
                         ": every block is a CFunction of its own, stored wherever the "
                         "interpreter puts it, so the " + (call ? "call" : "branch") +
                         " misses. Use Merge for functions that call each other."; });
    return;
  }
  const char* whose = to.place == Place::Ahead ? "the words ahead of the first function" : "main's words";
  Report(scan, in, [&] { return verb + Describe(scan.book, target) + ", in " + whose +
                       ", which a Join listing leaves out. Use Merge, or move the code into a "
                       "function of its own."; });
}

// Control transfers that cannot work at another address, and instructions that stop the chip.
void CheckInstructionKind(Scan& scan, const Instruction& in) {
  switch (in.kind) {
    case Kind::Jump:
      Report(scan, in, [&] { return "is an absolute jump to " + Describe(scan.book, *in.target) +
                           ": it lands at the link address, where the interpreter's own flash "
                           "lies when the CFunction runs. This is usually a tail call: compile "
                           "with -fno-optimize-sibling-calls."; });
      break;
    case Kind::JumpRegister:
      if (in.rs != kRa) {
        Report(scan, in, [&] { return "jumps through " + std::string(mips::RegisterName(in.rs)) +
                             " (a switch compiled into a jump table, or a computed jump): the "
                             "addresses it jumps to are link addresses, wrong where the "
                             "CFunction runs. Compile with -fno-jump-tables "
                             "-fno-tree-switch-conversion; only jr ra, the return, works."; });
      }
      break;
    case Kind::Syscall:
      Report(scan, in, [&] { return std::string("is a system call: there is no system to call, and the chip ends in its "
                       "exception handler. Use the interpreter's services through its call "
                       "table."); });
      break;
    case Kind::Break:
      Report(scan, in, [&] { return std::string("is a breakpoint: the chip stops in its exception handler, outside the "
                       "CFunction. Remove it (a division check compiles to one: build with "
                       "-mno-check-zero-division and test for zero in the code)."); });
      break;
    case Kind::Trap:
      Report(scan, in, [&] { return std::string("is a trap instruction (a division check or __builtin_trap): when it "
                       "fires the chip ends in its exception handler, outside the CFunction. "
                       "Build with -mno-check-zero-division and test for zero in the code."); });
      break;
    case Kind::Coprocessor1:
      Report(scan, in, [&] { return std::string("is a floating-point instruction, and the PIC32MX has no floating-point "
                       "unit: the chip stops with a coprocessor-unusable exception. Compile with "
                       "-msoft-float."); });
      break;
    case Kind::Coprocessor2:
      Report(scan, in, [&] { return std::string("is a coprocessor 2 instruction, and the PIC32MX has no coprocessor 2: "
                       "the chip stops with a coprocessor-unusable exception."); });
      break;
    case Kind::Reserved:
      Report(scan, in, [&] { return std::string("is not a MIPS32r2 instruction: the chip stops with a "
                       "reserved-instruction exception. Data kept in the code needs an object "
                       "symbol with its size (.type NAME, @object and .size NAME, N, as the "
                       "tables of cfunction.h have), so that it is not taken for code."); });
      break;
    default:
      break;
  }
}

// The register values after the instruction.
void Track(Registers& registers, const Instruction& in) {
  const unsigned opcode = in.word >> 26, funct = in.word & 0x3F;
  Value result;
  bool produces = false;
  if (opcode == 15) {  // lui
    result = Value{true, true, false, static_cast<std::uint32_t>(in.immediate) << 16, in.address};
    produces = true;
  } else if ((opcode == 9 || opcode == 13) && registers[in.rs].known) {  // addiu, ori
    result = registers[in.rs];
    if (opcode == 9) result.value += static_cast<std::uint32_t>(in.signedImmediate);
    else result.value |= in.immediate;
    // Once formed, the address has had its finding (or lies outside the image): uses of it
    // are not reported again.
    result.reported = true;
    produces = true;
  } else if (opcode == 0 && (funct == 33 || funct == 37)) {  // addu, or: a move or an index
    const Value a = registers[in.rs];
    const Value b = registers[in.rt];
    if (in.rt == 0 || in.rs == 0) {
      result = in.rt == 0 ? a : b;
      produces = true;
    } else if (funct == 33 && a.known != b.known) {
      result = a.known ? a : b;
      result.exact = false;
      produces = true;
    }
  }
  if (in.writes != mips::kNoRegister) registers.Set(in.writes, produces ? result : Value{});
}


// Whether a plain word (a computation, load or store) can give no finding and does no more to
// the followed values than forget the register it writes, as Track would: most words are
// such, and they need neither Decode nor the checks.
bool Quiet(const Registers& registers, std::uint32_t word, mips::PlainWord plain) {
  if (plain.kind == Kind::Reserved) return false;
  const unsigned opcode = word >> 26, funct = word & 0x3F, rs = word >> 21 & 31, rt = word >> 16 & 31;
  if (opcode == 15) return false;  // lui begins a value
  // A load's or store's base, and the source of addiu and ori: $gp or a followed value.
  if (plain.kind != Kind::Alu || opcode == 9 || opcode == 13) return rs != kGp && !registers.Known(rs);
  if (opcode == 0 && (funct == 33 || funct == 37)) return !registers.Known(rs) && !registers.Known(rt);  // addu, or
  return true;
}

// The text's words covered by object symbols, as merged [begin, end) ranges in ascending order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> DataRanges(const CheckInput& input) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (const CodeSymbol& o : input.objects) {
    if (o.size == 0) continue;
    const std::uint64_t end = std::uint64_t{o.address} + o.size;
    ranges.emplace_back(o.address, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFu)));
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

void ReportWordsAhead(Scan& scan) {
  const std::uint32_t first = scan.layout.starts.empty() ? scan.layout.end
                                                         : scan.layout.starts.front().address;
  const Instruction in = mips::Decode(mips::ReadWord(scan.input.text, 0), scan.layout.begin);
  Report(scan, in, [&] { return "the words from " + ToHexWord(scan.layout.begin) + " to " +
                       ToHexWord(first - 4) +
                       " come before the first function (a static function written above the "
                       "first public one, say): a Join listing leaves them out, so nothing can "
                       "call them. Write static functions below the functions that call them, "
                       "or use Merge."; });
}

// What every range of one check reads; made once and shared by the ranges' threads.
struct Pass {
  explicit Pass(const CheckInput& in) : input(in), layout(LayoutOf(in)), book(in), data(DataRanges(in)) {}

  const CheckInput& input;
  Layout layout;
  AddressBook book;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> data;  // DataRanges
};

// The check of the words at [first, last) (byte offsets into the text): `first` is 0 or a
// function start, where the pass over the whole text forgets every followed value, so the
// range's findings are the whole pass's findings in it. With `stopWhenFull` it stops once it
// keeps `shown` findings, its count then being incomplete.
CheckReport CheckRange(const Pass& pass, std::size_t first, std::size_t last, std::size_t shown, bool stopWhenFull) {
  const CheckInput& input = pass.input;
  const Layout& layout = pass.layout;
  Scan scan{input, layout, pass.book, shown, {}, {}};
  const std::uint32_t firstAddress = layout.begin + static_cast<std::uint32_t>(first);
  const bool ahead = layout.starts.empty() || layout.starts.front().address != layout.begin;
  if (first == 0 && !layout.merge && ahead) ReportWordsAhead(scan);

  const auto& data = pass.data;
  auto nextData = std::partition_point(data.begin(), data.end(),
                                       [&](const auto& r) { return r.second <= firstAddress; });
  auto nextStart = std::lower_bound(layout.starts.begin(), layout.starts.end(), firstAddress,
                                    [](const Start& s, std::uint32_t a) { return s.address < a; });
  Owner owner{ahead ? Place::Ahead : Place::Function, 0};  // a later range's first word sets it
  std::uint32_t pendingForget = 0;  // registers to forget once the delay slot has run

  for (std::size_t offset = first; offset + 4 <= last; offset += 4) {
    if (stopWhenFull && scan.report.findings.size() >= shown) break;
    const std::uint32_t address = layout.begin + static_cast<std::uint32_t>(offset);
    if (nextStart != layout.starts.end() && nextStart->address == address) {
      owner = {Place::Function, static_cast<std::size_t>(nextStart - layout.starts.begin())};
      ++nextStart;
      scan.registers.Forget(~0u);
      pendingForget = 0;
    }
    while (nextData != data.end() && nextData->second <= address) ++nextData;
    if (nextData != data.end() && nextData->first <= address) {
      scan.registers.Forget(~0u);
      pendingForget = 0;
      continue;
    }
    if (!Listed(layout, owner)) continue;

    const std::uint32_t word = mips::ReadWord(input.text, offset);
    const mips::PlainWord plain = mips::DecodePlain(word);
    std::uint32_t forgetNext = 0;
    const std::uint32_t writes = plain.writes == mips::kNoRegister ? 0 : 1u << plain.writes;
    if (Quiet(scan.registers, word, plain)) {
      scan.registers.Forget(writes);
    } else if (word == kReturn) {  // the one jump that works anywhere; the next word starts afresh
      forgetNext = 0xFFFFFFFFu;
    } else if (plain.kind == Kind::Alu && word >> 26 == 15) {  // lui: no finding, a value begins
      if (writes != 0) scan.registers.Set(plain.writes, Value{true, true, false, (word & 0xFFFF) << 16, address});
    } else if ((plain.kind == Kind::Load || plain.kind == Kind::Store) && (word >> 21 & 31) != kGp) {  // through a value
      CheckAbsoluteAccess(scan, AccessOf(word, address, plain));
      scan.registers.Forget(writes);
    } else {
      const Instruction in = mips::Decode(word, address);
      CheckInstructionKind(scan, in);
      CheckTarget(scan, in, owner);
      CheckGlobalPointer(scan, in);
      CheckFormedAddress(scan, in);
      if (in.kind == Kind::Load || in.kind == Kind::Store) {
        CheckAbsoluteAccess(scan, {in.word, in.address, in.kind, in.memory->base, in.memory->offset, in.memory->size});
      }
      Track(scan.registers, in);
      // After a call the caller-saved registers hold the callee's values; after any other
      // jump the next word is reached only from elsewhere.
      if (in.links) forgetNext = kCallerSaved;
      else if (in.unconditional) forgetNext = 0xFFFFFFFFu;
    }
    scan.registers.Forget(pendingForget);
    pendingForget = forgetNext;
  }
  return std::move(scan.report);
}

// Where the text is cut into ranges: byte offsets, 0 first and the text's size last, the others
// function starts, no range shorter than the split's minimum.
std::vector<std::size_t> Cuts(const Layout& layout, std::size_t textBytes, const CheckSplit& split) {
  std::vector<std::size_t> cuts{0};
  const std::size_t minimum = std::max<std::size_t>(split.minimumBytes, 4);
  const std::size_t ranges = std::min(split.ranges, textBytes / minimum);
  for (std::size_t i = 1; i < ranges; ++i) {
    const std::size_t wanted = std::max(textBytes / ranges * i, cuts.back() + minimum);
    auto start = std::lower_bound(layout.starts.begin(), layout.starts.end(), wanted,
                                  [&](const Start& s, std::size_t w) { return s.address - layout.begin < w; });
    if (start == layout.starts.end()) break;
    const std::size_t cut = start->address - layout.begin;
    if (textBytes - cut < minimum) break;
    cuts.push_back(cut);
  }
  cuts.push_back(textBytes);
  return cuts;
}

// Runs the job on a thread of its own when one can be had.
template <typename Job>
auto Beside(Job job) {
  return std::async(std::launch::async | std::launch::deferred, std::move(job));
}

}  // namespace

CheckSplit DefaultCheckSplit() {
  const unsigned threads = std::thread::hardware_concurrency();
  // More than eight threads cost more to start than they save on any text a chip can hold.
  const std::size_t beside = std::min<std::size_t>(threads > 1 ? threads - 1 : 0, 8);
  return {std::max<std::size_t>(4 * beside, 1), 32 << 10, beside};
}

// The first round counts the findings of every range but the first, which keeps its shown ones:
// its ranges are taken one at a time, by the helper threads and by Finish, so that the work
// is done however late a thread starts. Then the ranges whose findings are among the shown
// ones are checked again, at once, up to the last of those. A range's findings have no text
// in the first round, so the memory does not grow with the ranges.
struct CheckRun::Work {
  Work(const CheckInput& in, std::size_t shownFindings, const CheckSplit& how)
      : input(in), shown(shownFindings), split(how) {}

  // The pass and its cuts, made by whichever thread comes first.
  void Prepare() {
    prepared.Run([this] {
      pass.emplace(input);
      if (pass->layout.begin == pass->layout.end) return;
      cuts = Cuts(pass->layout, input.text.size(), split);
      counted.resize(cuts.size() - 1);
    });
  }

  void TakeRanges() {
    for (std::size_t r; !stop && (r = next++) < counted.size();)
      counted[r] = CheckRange(*pass, cuts[r], cuts[r + 1], r == 0 ? shown : 0, false);
  }

  // The first helper: it starts the others, so that the caller pays for one thread only.
  void Help(int callerProcessor) {
    if (stop) return;
    Prepare();
    const std::size_t helpers = std::min(split.threads == 0 ? split.ranges : split.threads, counted.size());
    const std::initializer_list<int> busy{callerProcessor, CurrentProcessor()};
    // Where fewer threads can be had, the ranges are taken all the same.
    for (std::size_t k = 1; k < helpers && !stop; ++k) {
      auto thread = WorkerThread::Start([this] { TakeRanges(); }, busy);
      if (!thread) break;
      others.push_back(std::move(thread));
    }
    TakeRanges();
  }

  // Waits for the helpers; the first exception of theirs is thrown once all have ended.
  void JoinHelpers() {
    std::exception_ptr failure;
    auto join = [&](std::unique_ptr<WorkerThread>& thread) {
      if (!thread) return;
      try {
        thread->Join();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      thread.reset();
    };
    join(first);
    for (auto& thread : others) join(thread);
    others.clear();
    if (failure) std::rethrow_exception(failure);
  }

  CheckReport SecondRound() {
    CheckReport report = std::move(counted[0]);
    std::uint64_t found = report.findings.size() + report.notShown;
    for (std::size_t r = 1; r < counted.size(); ++r) found += counted[r].notShown;
    std::vector<std::future<CheckReport>> texts;
    std::size_t kept = report.findings.size();
    for (std::size_t r = 1; r < counted.size() && kept < shown; ++r) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(counted[r].notShown, shown - kept));
      if (wanted == 0) continue;
      texts.push_back(Beside([this, r, wanted] { return CheckRange(*pass, cuts[r], cuts[r + 1], wanted, true); }));
      kept += wanted;
    }
    for (auto& range : texts) {
      CheckReport part = range.get();
      std::move(part.findings.begin(), part.findings.end(), std::back_inserter(report.findings));
    }
    report.notShown = found - report.findings.size();
    return report;
  }

  const CheckInput& input;
  const std::size_t shown;
  const CheckSplit split;
  Once prepared;
  std::optional<Pass> pass;
  std::vector<std::size_t> cuts;
  std::vector<CheckReport> counted;  // the first round's report of each range
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<WorkerThread> first;
  std::vector<std::unique_ptr<WorkerThread>> others;  // started by the first helper
};

CheckRun::CheckRun(const CheckInput& input, std::size_t shown, const CheckSplit& split, bool beside)
    : work_(std::make_unique<Work>(input, shown, split)) {
  if (!beside || split.ranges < 2 || input.text.size() < 2 * split.minimumBytes) return;
  // Without a thread Finish does it all.
  const int caller = CurrentProcessor();
  work_->first = WorkerThread::Start([work = work_.get(), caller] { work->Help(caller); }, {caller});
}

CheckRun::~CheckRun() { Cancel(); }

void CheckRun::Cancel() {
  work_->stop = true;
  try {
    work_->JoinHelpers();
  } catch (...) {  // a failure nobody asks the report of
  }
}

CheckReport CheckRun::Finish() {
  Work& work = *work_;
  work.Prepare();
  work.TakeRanges();
  work.JoinHelpers();
  if (work.counted.empty()) return {};
  return work.SecondRound();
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

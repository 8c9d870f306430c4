#include "engine/timer_wait.h"

#include <algorithm>
#include <vector>

#include "mips/decoder.h"

namespace cfsim {
namespace {

// Held in 64 bits, as are range lengths, because a range of all 2^32 values has a length that 32
// bits cannot hold.
constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
constexpr std::uint32_t kSignBit = 0x80000000;
// Bounds the analysis of code that circles without coming back to the Count read.
constexpr int kMaxTurnInstructions = 256;

// The rest of the 32-bit circle, starting where r ends. The start wraps: 0x20 values from
// 0xFFFFFFF0 leave 0xFFFFFFE0 values from 0x10. An empty range gives the full circle and the
// reverse.
CountRange Complement(const CountRange& r) {
  return CountRange{static_cast<std::uint32_t>(r.from + r.length), kWrap - r.length};
}

TurnValue Constant(std::uint32_t v) { return TurnValue{TurnValue::Kind::Constant, v, {}}; }
// The offset is taken modulo 2^32, so x - 1000 is held as x + 0xFFFFFC18.
TurnValue CountPlus(std::uint32_t offset) { return TurnValue{TurnValue::Kind::Count, offset, {}}; }
TurnValue Test(CountRange r) { return TurnValue{TurnValue::Kind::Test, 0, r}; }

bool IsConstant(const TurnValue& v) { return v.kind == TurnValue::Kind::Constant; }

// f applied to a 0/1 test and a constant (in either order): a constant when both outcomes agree,
// the test or its complement when they give 1 and 0, else nothing.
template <typename F>
std::optional<TurnValue> OverTest(const TurnValue& a, const TurnValue& b, F f) {
  // The operand order is remembered because f may be a subtraction or a shift, where swapping the
  // sides changes the result.
  const bool testFirst = a.kind == TurnValue::Kind::Test;
  const TurnValue& t = testFirst ? a : b;
  const TurnValue& c = testFirst ? b : a;
  if (t.kind != TurnValue::Kind::Test || !IsConstant(c)) return std::nullopt;
  const std::uint32_t r0 = testFirst ? f(0u, c.value) : f(c.value, 0u);
  const std::uint32_t r1 = testFirst ? f(1u, c.value) : f(c.value, 1u);
  if (r0 == r1) return Constant(r0);
  if (r0 == 0 && r1 == 1) return t;
  // An xor with 1 ends here: it gives 1 for outcome 0 and 0 for outcome 1, which is the opposite
  // test.
  if (r0 == 1 && r1 == 0) return Test(Complement(t.range));
  return std::nullopt;
}

template <typename F>
std::optional<TurnValue> Plain(const TurnValue& a, const TurnValue& b, F f) {
  // Two constants fold to one. An operand of the form x + c gets no result from here, so callers
  // handle the cases they can express before falling back on this.
  if (IsConstant(a) && IsConstant(b)) return Constant(f(a.value, b.value));
  return OverTest(a, b, f);
}

// a < b, signed or not, where one side may be x + c.
std::optional<TurnValue> Less(const TurnValue& a, const TurnValue& b, bool isSigned) {
  auto f = [isSigned](std::uint32_t p, std::uint32_t q) -> std::uint32_t {
    return isSigned ? (static_cast<std::int32_t>(p) < static_cast<std::int32_t>(q)) : (p < q);
  };
  if (a.kind == TurnValue::Kind::Count && IsConstant(b)) {
    const std::uint32_t c = a.value, k = b.value;
    // In signed order the smallest value is 0x80000000, so the range starts where x + c equals it,
    // and k ^ 0x80000000 is the number of values below k: for k = 5, the 2^31 negative ones and 0
    // to 4.
    if (isSigned) return Test(CountRange{kSignBit - c, k ^ kSignBit});
    // x + c runs from 0 to k - 1. With a start time of 1000 taken off (c = -1000) and k = 400, x
    // lies in 1000 to 1399, and the same holds when Count wraps in between.
    return Test(CountRange{0u - c, k});
  }
  if (IsConstant(a) && b.kind == TurnValue::Kind::Count) {
    const std::uint32_t k = a.value, c = b.value;
    const std::uint64_t length = isSigned ? static_cast<std::uint64_t>(std::int64_t{0x7FFFFFFF} - static_cast<std::int32_t>(k))
                                          : std::uint64_t{0xFFFFFFFF} - k;
    // x + c runs from k + 1 to the largest value of the type. If k is that largest value, the
    // length is 0 and the test never holds.
    return Test(CountRange{k + 1 - c, length});
  }
  return Plain(a, b, f);
}

std::optional<TurnValue> Equal(const TurnValue& a, const TurnValue& b) {
  const bool countFirst = a.kind == TurnValue::Kind::Count;
  const TurnValue& n = countFirst ? a : b;
  const TurnValue& k = countFirst ? b : a;
  // Modulo 2^32 exactly one x satisfies x + c == k, namely k - c.
  if (n.kind == TurnValue::Kind::Count && IsConstant(k)) return Test(CountRange{k.value - n.value, 1});
  return Plain(a, b, [](std::uint32_t p, std::uint32_t q) -> std::uint32_t { return p == q; });
}

// A comparison of one value with zero, as blez bgtz bltz bgez make it.
enum class ZeroTest { Lez, Gtz, Ltz, Gez };
std::optional<TurnValue> AgainstZero(const TurnValue& a, ZeroTest z) {
  auto f = [z](std::uint32_t p, std::uint32_t) -> std::uint32_t {
    const auto s = static_cast<std::int32_t>(p);
    switch (z) {
      case ZeroTest::Lez: return s <= 0;
      case ZeroTest::Gtz: return s > 0;
      case ZeroTest::Ltz: return s < 0;
      case ZeroTest::Gez: return s >= 0;
    }
    return 0;
  };
  // Each range covers part of the signed order, shifted by c: the negative values start at
  // 0x80000000 and number 2^31, Lez takes zero as well, and Gtz starts at 1 and so has one value
  // fewer than Gez.
  if (a.kind == TurnValue::Kind::Count) {
    const std::uint32_t c = a.value;
    switch (z) {
      case ZeroTest::Ltz: return Test(CountRange{kSignBit - c, kSignBit});
      case ZeroTest::Gez: return Test(CountRange{0u - c, kSignBit});
      case ZeroTest::Lez: return Test(CountRange{kSignBit - c, std::uint64_t{kSignBit} + 1});
      case ZeroTest::Gtz: return Test(CountRange{1u - c, kSignBit - 1});
    }
  }
  // The constant 0 only fills the second operand, which f ignores.
  return Plain(a, Constant(0), f);
}

// One turn, executed on values that are constants or depend on x.
class Turn {
 public:
  // Only the registers a turn reads or writes are looked at (the masks say which), so the rest of
  // the record is left as it was.
  Turn(const TimerLoopView& view, std::uint32_t x0, TimerLoop* loop, std::optional<std::uint32_t> forced = std::nullopt)
      : view_(view), x0_(x0), loop_(*loop), forced_(forced) {
    loop_.instructions = 0;
    loop_.input = InputRead{};
    loop_.stayCount = 0;
    loop_.written = 0;
    loop_.registers[0] = Constant(0);
    loop_.pathRuns = 0;
    loop_.pathComplete = true;
  }

  bool Run(std::uint32_t site, int countRegister);
  bool RunPoll(std::uint32_t site);
  bool ComesBack(std::uint32_t site);
  // Runs from site for at most limit instructions, up to the first one the analysis cannot take;
  // what the run did: the instructions it went through and the registers it left.
  std::vector<std::uint32_t> Trace(std::uint32_t site, std::uint32_t limit);

 private:
  // Registers are fetched when first read; what a turn reads before it writes is its input.
  const TurnValue& Read(int r) {
    const std::uint32_t bit = 1u << r;
    if (r != 0 && (loop_.written & bit) == 0 && (liveIn_ & bit) == 0) {
      liveIn_ |= bit;
      in_[static_cast<std::size_t>(r)] = view_.reg(view_.context, r);
      loop_.registers[static_cast<std::size_t>(r)] = Constant(in_[static_cast<std::size_t>(r)]);
    }
    return loop_.registers[static_cast<std::size_t>(r)];
  }
  bool Code(std::uint32_t address, std::uint32_t* word) const {
    const std::uint32_t offset = address - view_.codeAddress;
    if (address % 4 != 0 || offset / 4 >= view_.codeWords || address < view_.codeAddress) return false;
    *word = view_.code[offset / 4];
    return true;
  }
  std::optional<std::uint32_t> Stub(std::uint32_t address) const {
    const std::uint32_t offset = address - view_.stubAddress;
    if (address < view_.stubAddress || offset % view_.stubSize != 0 || offset / view_.stubSize >= view_.stubCount)
      return std::nullopt;
    return offset / view_.stubSize * 4;
  }
  // The turn runs words from address on.
  void Ran(std::uint32_t address, std::uint32_t words) {
    if (loop_.pathRuns > 0) {
      WordRun& last = loop_.path[loop_.pathRuns - 1];
      if (last.start + last.words * 4 == address) {
        last.words += words;
        return;
      }
    }
    if (loop_.pathRuns == TimerLoop::kMaxPath) {
      loop_.pathComplete = false;
      return;
    }
    loop_.path[loop_.pathRuns++] = WordRun{address, words};
  }
  void Write(int r, const TurnValue& v) {
    if (r == 0) return;
    loop_.registers[static_cast<std::size_t>(r)] = v;
    loop_.written |= 1u << r;
  }
  bool Set(int r, const std::optional<TurnValue>& v) {
    if (!v) return false;
    Write(r, *v);
    return true;
  }
  // Takes the branch when cond holds; a condition on x becomes a stay range.
  bool Branch(const std::optional<TurnValue>& cond, std::uint32_t target) {
    if (!cond) return false;
    bool taken;
    if (IsConstant(*cond)) {
      taken = cond->value != 0;
    } else if (cond->kind == TurnValue::Kind::Test) {
      taken = cond->range.Holds(x0_);
      if (loop_.stayCount == TimerLoop::kMaxStay) return false;
      loop_.stay[loop_.stayCount++] = taken ? cond->range : Complement(cond->range);
    } else {
      return false;
    }
    return Jump(taken ? target : pc_ + 8);
  }
  bool Jump(std::uint32_t target) {
    if (inSlot_) return false;  // a jump in a delay slot
    inSlot_ = true;
    slotTarget_ = target;
    return true;
  }
  bool JumpTo(const TurnValue& v) { return IsConstant(v) && Jump(v.value); }
  bool Load(int rt, int base, std::int32_t offset, int size, bool isSigned) {
    const TurnValue& b = Read(base);
    if (!IsConstant(b)) return false;
    std::uint32_t v = 0;
    const std::uint32_t address = b.value + static_cast<std::uint32_t>(offset);
    if (!view_.load(view_.context, address, size, &v) && !InputLoad(address, static_cast<unsigned>(size), &v)) return false;
    if (isSigned && size == 1) v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
    if (isSigned && size == 2) v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
    Write(rt, Constant(v));
    return true;
  }
  // A device register read as the turn's one input.
  bool InputLoad(std::uint32_t address, unsigned size, std::uint32_t* v) {
    if (loop_.input.kind != InputRead::Kind::None || view_.readRegister == nullptr || address % size != 0 ||
        ((address >> 29) != 4 && (address >> 29) != 5)) {
      return false;
    }
    const std::uint32_t physical = address & 0x1FFFFFFF;
    const std::optional<std::uint32_t> now = view_.readRegister(view_.context, physical, size);
    if (!now) return false;
    *v = forced_.value_or(*now);
    loop_.input = InputRead{InputRead::Kind::Register, loop_.instructions, 0, physical, size, *v};
    return true;
  }
  [[gnu::always_inline]] inline bool Execute(std::uint32_t w);
  [[gnu::always_inline]] inline bool Regimm(std::uint32_t w, std::uint32_t target);
  [[gnu::always_inline]] inline bool Immediate(std::uint32_t w);
  bool Special(std::uint32_t w);
  bool Special3(std::uint32_t w);
  bool HostCall(std::uint32_t slot);
  // Inlined, with Execute, into the loops that step through a turn: they run at every try of
  // every wait.
  [[gnu::always_inline]] inline bool Step();

  const TimerLoopView& view_;
  std::array<std::uint32_t, 32> in_;  // valid for the registers in liveIn_
  std::uint32_t x0_;
  TimerLoop& loop_;
  std::optional<std::uint32_t> forced_;  // the answer of the input read, in place of the board's
  std::vector<std::uint32_t>* trace_ = nullptr;  // Trace: what the run does that the code may look at later
  // One bit for each register read before the turn wrote it; these are the inputs that must be
  // unchanged at the end.
  std::uint32_t liveIn_ = 0;
  std::uint32_t pc_ = 0;
  bool inSlot_ = false;
  std::uint32_t slotTarget_ = 0;
};

bool Turn::Special(std::uint32_t w) {
  const int rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31;
  // Both source fields are read even when the instruction uses one of them. An extra input can
  // only make Run's closing check stricter.
  const TurnValue& a = Read(rs);
  const TurnValue& b = Read(rt);
  switch (w & 0x3F) {
    case 0x00:  // sll (nop, ssnop, ehb)
      // A shift by 0 is a plain copy and so can carry x + c, which Plain would refuse.
      if (sa == 0) return Set(rd, b);
      return Set(rd, Plain(b, Constant(0), [sa](std::uint32_t p, std::uint32_t) { return p << sa; }));
    case 0x02:
      if (rs != 0) return false;  // rotr
      return Set(rd, Plain(b, Constant(0), [sa](std::uint32_t p, std::uint32_t) { return p >> sa; }));
    case 0x03:
      return Set(rd, Plain(b, Constant(0), [sa](std::uint32_t p, std::uint32_t) {
                   return static_cast<std::uint32_t>(static_cast<std::int32_t>(p) >> sa);
                 }));
    case 0x04: return Set(rd, Plain(b, a, [](std::uint32_t p, std::uint32_t q) { return p << (q & 31); }));
    case 0x06:
      if (sa != 0) return false;  // rotrv
      return Set(rd, Plain(b, a, [](std::uint32_t p, std::uint32_t q) { return p >> (q & 31); }));
    case 0x07:
      return Set(rd, Plain(b, a, [](std::uint32_t p, std::uint32_t q) {
                   return static_cast<std::uint32_t>(static_cast<std::int32_t>(p) >> (q & 31));
                 }));
    case 0x08:  // jr
      return JumpTo(a);
    case 0x09: {  // jalr
      if (!IsConstant(a)) return false;
      // Copied before the link is written, because a refers to the register record and rd may name
      // the same register.
      const std::uint32_t target = a.value;
      Write(rd, Constant(pc_ + 8));
      return Jump(target);
    }
    case 0x21:  // addu
      if (a.kind == TurnValue::Kind::Count && IsConstant(b)) return Set(rd, CountPlus(a.value + b.value));
      if (b.kind == TurnValue::Kind::Count && IsConstant(a)) return Set(rd, CountPlus(a.value + b.value));
      return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return p + q; }));
    case 0x23:  // subu
      // Only x + c minus a constant has a form here. A constant minus x does not, so it falls
      // through to Plain and ends the analysis.
      if (a.kind == TurnValue::Kind::Count && IsConstant(b)) return Set(rd, CountPlus(a.value - b.value));
      return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return p - q; }));
    case 0x24: return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return p & q; }));
    case 0x25:  // or, and move
      // An or with zero is how compilers often copy a register, so x + c must pass through it
      // unchanged.
      if (a.kind == TurnValue::Kind::Count && IsConstant(b) && b.value == 0) return Set(rd, a);
      if (b.kind == TurnValue::Kind::Count && IsConstant(a) && a.value == 0) return Set(rd, b);
      return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return p | q; }));
    case 0x26: return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return p ^ q; }));
    case 0x27: return Set(rd, Plain(a, b, [](std::uint32_t p, std::uint32_t q) { return ~(p | q); }));
    case 0x2A: return Set(rd, Less(a, b, true));
    case 0x2B: return Set(rd, Less(a, b, false));
    default: return false;
  }
}

inline bool Turn::Execute(std::uint32_t w) {
  // A word the CPU refuses (a jr with a hint the chip does not have, say) ends the turn there
  // with an exception: the analysis must not read it as the instruction its opcode suggests.
  if (mips::Decode(w, pc_).kind == mips::Kind::Reserved) return false;
  const std::uint32_t op = w >> 26;
  const int rs = (w >> 21) & 31, rt = (w >> 16) & 31;
  const std::uint32_t imm = w & 0xFFFF;
  const auto simm = static_cast<std::int32_t>(static_cast<std::int16_t>(imm));
  const std::uint32_t target = pc_ + 4 + static_cast<std::uint32_t>(simm * 4);
  switch (op) {
    case 0x00: return Special(w);
    case 0x01: return Regimm(w, target);
    case 0x02:
    case 0x03: {  // j, jal
      const std::uint32_t dest = ((pc_ + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2);
      if (op == 0x03) Write(31, Constant(pc_ + 8));
      return Jump(dest);
    }
    case 0x04: return Branch(Equal(Read(rs), Read(rt)), target);
    case 0x05: {
      std::optional<TurnValue> eq = Equal(Read(rs), Read(rt));
      if (eq) eq = IsConstant(*eq) ? Constant(eq->value ^ 1) : Test(Complement(eq->range));
      return Branch(eq, target);
    }
    case 0x06: return rt == 0 && Branch(AgainstZero(Read(rs), ZeroTest::Lez), target);
    case 0x07: return rt == 0 && Branch(AgainstZero(Read(rs), ZeroTest::Gtz), target);
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: return Immediate(w);
    case 0x20: return Load(rt, rs, simm, 1, true);
    case 0x21: return Load(rt, rs, simm, 2, true);
    case 0x23: return Load(rt, rs, simm, 4, false);
    case 0x24: return Load(rt, rs, simm, 1, false);
    case 0x25: return Load(rt, rs, simm, 2, false);
    case 0x1F: return Special3(w);
    case 0x28:
    case 0x29:
    case 0x2B: {  // a store ends a wait; a trace notes what it stores and goes on
      if (trace_ == nullptr) return false;
      const TurnValue& v = Read(rt);
      trace_->push_back(IsConstant(v) ? v.value : 0xFFFFFFFF);
      return true;
    }
    default: return false;  // coprocessors, anything else ends the analysis
  }
}

// bltz, bgez, bltzal and bgezal (bal).
inline bool Turn::Regimm(std::uint32_t w, std::uint32_t target) {
  const int rs = (w >> 21) & 31, rt = (w >> 16) & 31;
  switch (rt) {
    case 0x00: return Branch(AgainstZero(Read(rs), ZeroTest::Ltz), target);
    case 0x01: return Branch(AgainstZero(Read(rs), ZeroTest::Gez), target);
    case 0x10:
    case 0x11: {
      std::optional<TurnValue> cond = AgainstZero(Read(rs), rt == 0x10 ? ZeroTest::Ltz : ZeroTest::Gez);
      Write(31, Constant(pc_ + 8));
      return Branch(cond, target);
    }
    default: return false;
  }
}

// addiu, slti, sltiu, andi, ori, xori and lui.
inline bool Turn::Immediate(std::uint32_t w) {
  const int rs = (w >> 21) & 31, rt = (w >> 16) & 31;
  const std::uint32_t imm = w & 0xFFFF;
  const auto simm = static_cast<std::int32_t>(static_cast<std::int16_t>(imm));
  switch (w >> 26) {
    case 0x09: {  // addiu
      const TurnValue& a = Read(rs);
      if (a.kind == TurnValue::Kind::Count) return Set(rt, CountPlus(a.value + static_cast<std::uint32_t>(simm)));
      return Set(rt, Plain(a, Constant(static_cast<std::uint32_t>(simm)), [](std::uint32_t p, std::uint32_t q) { return p + q; }));
    }
    case 0x0A: return Set(rt, Less(Read(rs), Constant(static_cast<std::uint32_t>(simm)), true));
    case 0x0B: return Set(rt, Less(Read(rs), Constant(static_cast<std::uint32_t>(simm)), false));
    case 0x0C: return Set(rt, Plain(Read(rs), Constant(imm), [](std::uint32_t p, std::uint32_t q) { return p & q; }));
    case 0x0D: {
      const TurnValue& a = Read(rs);
      if (a.kind == TurnValue::Kind::Count && imm == 0) return Set(rt, a);
      return Set(rt, Plain(a, Constant(imm), [](std::uint32_t p, std::uint32_t q) { return p | q; }));
    }
    case 0x0E: return Set(rt, Plain(Read(rs), Constant(imm), [](std::uint32_t p, std::uint32_t q) { return p ^ q; }));
    case 0x0F: return rs == 0 && Set(rt, Constant(imm << 16));
    default: return false;
  }
}

// ext, ins, seb and seh.
bool Turn::Special3(std::uint32_t w) {
  const int rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31;
  const std::uint32_t funct = w & 0x3F;
  if (funct == 0x00) {  // ext rt, rs, pos, size: rd holds size - 1, sa pos
    const std::uint32_t mask = rd == 31 ? 0xFFFFFFFF : (1u << (rd + 1)) - 1;
    return Set(rt, Plain(Read(rs), Constant(0), [sa, mask](std::uint32_t p, std::uint32_t) { return (p >> sa) & mask; }));
  }
  if (funct == 0x04) {  // ins rt, rs, pos, size: rd holds pos + size - 1
    if (rd < sa) return false;
    const std::uint32_t width = static_cast<std::uint32_t>(rd - sa + 1);
    const std::uint32_t mask = (width == 32 ? 0xFFFFFFFF : (1u << width) - 1) << sa;
    return Set(rt, Plain(Read(rs), Read(rt), [sa, mask](std::uint32_t p, std::uint32_t q) { return (q & ~mask) | ((p << sa) & mask); }));
  }
  if (funct == 0x20 && (sa == 0x10 || sa == 0x18)) {  // seb, seh
    return Set(rd, Plain(Read(rt), Constant(0), [sa](std::uint32_t p, std::uint32_t) {
                 return sa == 0x10 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(p)))
                                   : static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(p)));
               }));
  }
  return false;
}

// A stub is "jr ra; nop" after the host's service has run.
bool Turn::HostCall(std::uint32_t slot) {
  if (loop_.input.kind != InputRead::Kind::None || inSlot_) return false;
  const TurnValue& a0 = Read(4);
  if (!IsConstant(a0)) return false;
  std::optional<std::int32_t> result = view_.readService(view_.context, slot, static_cast<std::int32_t>(a0.value));
  if (!result) return false;
  if (forced_) result = static_cast<std::int32_t>(*forced_);
  loop_.input = InputRead{InputRead::Kind::Pin, loop_.instructions, static_cast<std::int32_t>(a0.value), 0, 0,
                          static_cast<std::uint32_t>(*result)};
  Write(2, Constant(static_cast<std::uint32_t>(*result)));
  const TurnValue& ra = Read(31);
  if (!IsConstant(ra)) return false;
  Ran(pc_, 2);
  loop_.instructions += 2;
  pc_ = ra.value;
  return true;
}

// One instruction (or host call) at pc_.
inline bool Turn::Step() {
  if (loop_.instructions >= kMaxTurnInstructions) return false;
  if (std::optional<std::uint32_t> slot = Stub(pc_)) return HostCall(*slot);
  std::uint32_t w = 0;
  if (!Code(pc_, &w)) return false;
  loop_.lowest = std::min(loop_.lowest, pc_);
  loop_.highest = std::max(loop_.highest, pc_);
  const bool wasSlot = inSlot_;
  if (!Execute(w)) return false;
  Ran(pc_, 1);
  ++loop_.instructions;
  if (wasSlot) {
    inSlot_ = false;
    pc_ = slotTarget_;
  } else {
    pc_ += 4;
  }
  return true;
}

// What tells two answers of the read apart: the way the code goes, what it stores, and its
// result when it leaves the code (a return). A value left in a register where the trace stops
// may never be looked at, so it does not count.
std::vector<std::uint32_t> Turn::Trace(std::uint32_t site, std::uint32_t limit) {
  std::vector<std::uint32_t> seen;
  trace_ = &seen;
  pc_ = site;
  bool stepped = true;
  while (loop_.instructions < limit) {
    seen.push_back(pc_);
    stepped = Step();
    if (!stepped || (pc_ == site && !inSlot_)) break;
  }
  std::uint32_t w = 0;
  if (!stepped && !inSlot_ && !Code(pc_, &w) && !Stub(pc_)) {
    for (int r : {2, 3}) {
      const TurnValue& v = Read(r);
      seen.push_back(IsConstant(v) ? v.value : 0xFFFFFFFF);
    }
  }
  trace_ = nullptr;
  return seen;
}

// One turn from the read at site back to it, the read being the turn's first instruction.
bool Turn::ComesBack(std::uint32_t site) {
  std::uint32_t before = 0;
  // A read in a delay slot is left alone, as in Run.
  if (Code(site - 4, &before) && mips::MayHaveDelaySlot(before)) return false;
  pc_ = site;
  loop_.lowest = loop_.highest = site;
  do {
    if (!Step()) return false;
  } while (pc_ != site || inSlot_);
  return loop_.input.kind != InputRead::Kind::None && loop_.input.index == 0;
}

bool Turn::RunPoll(std::uint32_t site) {
  if (!ComesBack(site)) return false;
  // Every register the turn leaves is as it is now: the next turn is this one again.
  for (int r = 1; r < 32; ++r) {
    if ((loop_.written & (1u << r)) == 0) continue;
    const TurnValue& v = loop_.registers[static_cast<std::size_t>(r)];
    if (!IsConstant(v) || v.value != view_.reg(view_.context, r)) return false;
  }
  return true;
}

bool Turn::Run(std::uint32_t site, int countRegister) {
  std::uint32_t before = 0;
  // The read sits in a delay slot, as the emulator runs the word before it.
  if (Code(site - 4, &before) && mips::MayHaveDelaySlot(before)) return false;
  pc_ = site;
  loop_.lowest = loop_.highest = site;
  Write(countRegister, CountPlus(0));
  Ran(site, 1);
  loop_.instructions = 1;
  pc_ += 4;
  while (pc_ != site || inSlot_) {
    if (!Step()) return false;
  }
  // Another turn starts from the same registers when what it reads before writing is unchanged.
  for (int r = 1; r < 32; ++r) {
    if ((liveIn_ & (1u << r)) == 0) continue;
    const TurnValue& v = loop_.registers[static_cast<std::size_t>(r)];
    if (!IsConstant(v) || v.value != in_[static_cast<std::size_t>(r)]) return false;
  }
  return true;
}

// Y_k = base + floor((offset + k * period) / 2), unbounded.
unsigned __int128 CountAt(std::uint32_t base, std::uint64_t offset, std::uint64_t period, std::uint64_t k) {
  // Count moves one step for every two units of offset and period. With base 100, offset 1 and
  // period 5, turns 1, 2 and 3 read 103, 105 and 108. The 128-bit product cannot overflow.
  return base + (static_cast<unsigned __int128>(offset) + static_cast<unsigned __int128>(k) * period) / 2;
}

// The first turn k >= 1 whose Count value lies in the range exit, or limit.
std::uint64_t FirstTurnIn(const CountRange& exit, std::uint32_t base, std::uint64_t offset, std::uint64_t period,
                          std::uint64_t limit) {
  // With nothing to reach or no progress between turns no exit is found, and the division by
  // period below needs it to be nonzero.
  if (exit.length == 0 || period == 0) return limit;
  // Shift so that exit starts at 0: the value v is in it when v mod 2^32 < length.
  const unsigned __int128 shift = kWrap - exit.from;
  auto shifted = [&](std::uint64_t k) { return CountAt(base, offset, period, k) + shift; };
  const unsigned __int128 first = shifted(1);
  // Unwrapped, the exit range recurs every 2^32 counts. The search starts with the window that
  // holds turn 1 and goes on to the next when a window is already past or is stepped over.
  for (unsigned __int128 w = first / kWrap; w < first / kWrap + 3; ++w) {
    const unsigned __int128 lo = w * kWrap, hi = lo + exit.length;
    if (hi <= first) continue;
    // The goal is never below the first turn's value, so the subtraction of shift and base cannot
    // go below zero.
    const unsigned __int128 goal = lo > first ? lo : first;
    // The least k with shifted(k) >= goal: offset + k * period >= 2 * (goal - shift - base).
    const unsigned __int128 need = 2 * (goal - shift - base);
    std::uint64_t k = 1;
    if (need > offset) {
      // Division rounded up. With base 1000, offset 0, period 20 and an exit starting at 1400,
      // need is 800 and k is 819 / 20 = 40, the turn that reads 1400.
      const unsigned __int128 q = (need - offset + period - 1) / period;
      // Compared while still 128 bits wide, so that the cast after it cannot cut off high bits.
      if (q >= limit) return limit;
      k = static_cast<std::uint64_t>(q);
      if (k < 1) k = 1;
    }
    while (k > 1 && shifted(k - 1) >= goal) --k;
    while (shifted(k) < goal) ++k;
    if (k >= limit) return limit;
    // Turn k has reached the window's start but may have stepped right over a narrow range; then
    // the next window is tried.
    if (shifted(k) < hi) return k;
  }
  return limit;
}

}  // namespace

// Use the loop record only when this returns true, because a failed analysis leaves it partly
// filled.
bool AnalyzeTimerLoop(const TimerLoopView& view, std::uint32_t site, int countRegister, std::uint32_t x0,
                      TimerLoop* loop) {
  Turn turn(view, x0, loop);
  return turn.Run(site, countRegister);
}

bool AnalyzePoll(const TimerLoopView& view, std::uint32_t site, std::optional<std::uint32_t> input, TimerLoop* loop) {
  Turn turn(view, 0, loop, input);
  return turn.RunPoll(site);
}

bool PollLeaves(const TimerLoopView& view, std::uint32_t site, std::uint32_t input) {
  TimerLoop scratch;
  return !Turn(view, 0, &scratch, input).ComesBack(site);
}

std::uint32_t BitsLookedAt(const TimerLoopView& view, std::uint32_t site, std::uint32_t value, std::uint32_t candidates) {
  constexpr std::uint32_t kLookAhead = 64;
  TimerLoop scratch;
  const std::vector<std::uint32_t> base = Turn(view, 0, &scratch, value).Trace(site, kLookAhead);
  std::uint32_t looked = 0;
  for (int b = 0; b < 32; ++b) {
    const std::uint32_t bit = 1u << b;
    if ((candidates & bit) == 0) continue;
    if (Turn(view, 0, &scratch, value ^ bit).Trace(site, kLookAhead) != base) looked |= bit;
  }
  return looked;
}

std::uint64_t FirstLeavingTurn(const TimerLoop& loop, std::uint32_t base, std::uint64_t offset, std::uint64_t period,
                               std::uint64_t limit) {
  std::uint64_t first = limit;
  for (std::size_t i = 0; i < loop.stayCount; ++i) {
    // The loop is left as soon as any one stay range fails, so the earliest exit among them
    // counts. Passing the best turn so far as the limit cuts later searches short, and with no
    // stay ranges the result is limit.
    const std::uint64_t k = FirstTurnIn(Complement(loop.stay[i]), base, offset, period, first);
    if (k < first) first = k;
  }
  return first;
}

}  // namespace cfsim

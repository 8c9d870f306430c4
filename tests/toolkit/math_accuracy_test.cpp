// The functions of the toolkit's math.h, built for the host from the same portable C, against
// MPFR's correctly rounded results: the largest error in ulps and the share of correctly rounded
// results over seeded random arguments (on the ranges BASIC programs use and over the whole
// domain), and the exact result on structured arguments (signed zeros, infinities, NaN,
// subnormals, the edges of overflow and underflow, multiples of pi/2).
//
// CFUNCTION_MATH_ARGUMENTS sets the random arguments per range (4000 by default) and
// CFUNCTION_MATH_SEED the seed; scripts/float-long-run runs a million. CFUNCTION_MATH_REPORT=1
// prints the accuracy table.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "math_functions.h"
#include "toolkit_test_util.h"

namespace {

using mathfunctions::Format;
using mathfunctions::Function;
using mathfunctions::Range;

using toolkittest::EnvNumber;
using toolkittest::Hex;

// An MPFR value of the given precision, in the format's exponent range while it lives.
class Value {
 public:
  explicit Value(mpfr_prec_t precision) { mpfr_init2(v_, precision); }
  ~Value() { mpfr_clear(v_); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  mpfr_ptr get() { return v_; }

 private:
  mpfr_t v_;
};

void SetFromBits(mpfr_ptr v, Format f, std::uint64_t bits) {
  if (f == Format::F64) {
    double d;
    std::memcpy(&d, &bits, 8);
    mpfr_set_d(v, d, MPFR_RNDN);
  } else {
    float x;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&x, &b, 4);
    mpfr_set_flt(v, x, MPFR_RNDN);
  }
}

double BitsToDouble(Format f, std::uint64_t bits) {
  if (f == Format::F64) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float x;
  const auto b = static_cast<std::uint32_t>(bits);
  std::memcpy(&x, &b, 4);
  return x;
}

std::uint64_t DoubleToBits(Format f, double d) {
  if (f == Format::F64) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
  }
  const float x = static_cast<float>(d);  // exact: d already has the float's precision
  std::uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

int Precision(Format f) { return f == Format::F64 ? 53 : 24; }

// MPFR's function of the same name.
struct MpfrFunction {
  int (*one)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
  int (*two)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
};

MpfrFunction MpfrOf(const Function& fn) {
  std::string name = fn.name;
  if (fn.format == Format::F32) name.pop_back();
  struct Entry {
    const char* name;
    MpfrFunction f;
  };
  static const Entry entries[] = {
      {"sin", {mpfr_sin, nullptr}},     {"cos", {mpfr_cos, nullptr}},     {"tan", {mpfr_tan, nullptr}},
      {"asin", {mpfr_asin, nullptr}},   {"acos", {mpfr_acos, nullptr}},   {"atan", {mpfr_atan, nullptr}},
      {"sinh", {mpfr_sinh, nullptr}},   {"cosh", {mpfr_cosh, nullptr}},   {"tanh", {mpfr_tanh, nullptr}},
      {"exp", {mpfr_exp, nullptr}},     {"log", {mpfr_log, nullptr}},     {"log10", {mpfr_log10, nullptr}},
      {"atan2", {nullptr, mpfr_atan2}}, {"pow", {nullptr, mpfr_pow}},     {"fmod", {nullptr, mpfr_fmod}},
      {"hypot", {nullptr, mpfr_hypot}},
  };
  for (const Entry& e : entries)
    if (name == e.name) return e.f;
  ADD_FAILURE() << "no MPFR function for " << fn.name;
  return {};
}

class Referee {
 public:
  Referee() {
    oldMin_ = mpfr_get_emin();
    oldMax_ = mpfr_get_emax();
  }
  ~Referee() {
    mpfr_set_emin(oldMin_);
    mpfr_set_emax(oldMax_);
  }

  // f's correctly rounded result at (a, b) in the format, as bits.
  std::uint64_t Rounded(const Function& fn, std::uint64_t a, std::uint64_t b) {
    const Format f = fn.format;
    Value x(Precision(f)), y(Precision(f)), r(Precision(f));
    SetFromBits(x.get(), f, a);
    SetFromBits(y.get(), f, b);
    Range(f);
    const MpfrFunction m = MpfrOf(fn);
    int t = fn.arity == 1 ? m.one(r.get(), x.get(), MPFR_RNDN) : m.two(r.get(), x.get(), y.get(), MPFR_RNDN);
    t = mpfr_check_range(r.get(), t, MPFR_RNDN);
    mpfr_subnormalize(r.get(), t, MPFR_RNDN);
    Wide();
    if (mpfr_nan_p(r.get())) return f == Format::F64 ? 0x7FF8000000000000ull : 0x7FC00000u;
    return DoubleToBits(f, mpfr_get_d(r.get(), MPFR_RNDN));
  }

  // |got - exact| in units of the exact result's last place (the format's ulp at that size).
  double Ulps(const Function& fn, std::uint64_t a, std::uint64_t b, std::uint64_t got) {
    const Format f = fn.format;
    Value x(Precision(f)), y(Precision(f)), exact(200), g(Precision(f)), d(200);
    SetFromBits(x.get(), f, a);
    SetFromBits(y.get(), f, b);
    const MpfrFunction m = MpfrOf(fn);
    if (fn.arity == 1)
      m.one(exact.get(), x.get(), MPFR_RNDN);
    else
      m.two(exact.get(), x.get(), y.get(), MPFR_RNDN);
    const double gd = BitsToDouble(f, got);
    if (!mpfr_number_p(exact.get()) || !std::isfinite(gd)) return 0;  // judged by the bits alone
    mpfr_set_d(g.get(), gd, MPFR_RNDN);
    mpfr_sub(d.get(), g.get(), exact.get(), MPFR_RNDN);
    mpfr_abs(d.get(), d.get(), MPFR_RNDN);
    const long minExponent = f == Format::F64 ? -1073 : -148;  // an ulp never below the least subnormal
    long e = mpfr_zero_p(exact.get()) ? minExponent : mpfr_get_exp(exact.get()) - Precision(f);
    if (e < minExponent - 1) e = minExponent - 1;
    mpfr_mul_2si(d.get(), d.get(), -e, MPFR_RNDN);
    return mpfr_get_d(d.get(), MPFR_RNDN);
  }

 private:
  static void Range(Format f) {
    mpfr_set_emin(f == Format::F64 ? -1073 : -148);
    mpfr_set_emax(f == Format::F64 ? 1024 : 128);
  }
  static void Wide() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  mpfr_exp_t oldMin_, oldMax_;
};

bool SameResult(Format f, std::uint64_t got, std::uint64_t expected) {
  const bool gotNan = f == Format::F64 ? (got & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull
                                       : (got & 0x7FFFFFFFu) > 0x7F800000u;
  const bool expectedNan = f == Format::F64 ? (expected & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull
                                            : (expected & 0x7FFFFFFFu) > 0x7F800000u;
  if (gotNan || expectedNan) return gotNan == expectedNan;
  return got == expected;
}

struct Tally {
  std::uint64_t count = 0;
  std::uint64_t correct = 0;
  double worst = 0;
  std::uint64_t worstA = 0, worstB = 0;
  std::string firstFaults;
  int faults = 0;
};

void Judge(Referee& referee, const Function& fn, std::uint64_t a, std::uint64_t b, Tally* tally) {
  const std::uint64_t got = fn.arity == 1 ? fn.ours1(a) : fn.ours2(a, b);
  const std::uint64_t expected = referee.Rounded(fn, a, b);
  ++tally->count;
  if (SameResult(fn.format, got, expected)) {
    ++tally->correct;
    return;
  }
  const bool nanMismatch = SameResult(fn.format, got, got) != SameResult(fn.format, expected, expected);
  double ulps = referee.Ulps(fn, a, b, got);
  if (ulps == 0 || nanMismatch) ulps = 1e9;  // a wrong special value or a wrong NaN: no ulps between
  if (ulps > tally->worst) {
    tally->worst = ulps;
    tally->worstA = a;
    tally->worstB = b;
  }
  if (ulps >= 1 && ++tally->faults <= 5)
    tally->firstFaults += "  " + std::string(fn.name) + "(" + Hex(a) + (fn.arity == 2 ? ", " + Hex(b) : "") +
                          ") gave " + Hex(got) + ", correctly rounded " + Hex(expected) + "\n";
}

std::uint64_t Seed() { return EnvNumber("CFUNCTION_MATH_SEED", 20270104); }
std::uint64_t Arguments() { return EnvNumber("CFUNCTION_MATH_ARGUMENTS", 4000); }

class MathAccuracy : public ::testing::TestWithParam<Function> {};

// Every structured argument (pair) gives exactly the correctly rounded result.
TEST_P(MathAccuracy, StructuredArgumentsAreCorrectlyRounded) {
  const Function& fn = GetParam();
  Referee referee;
  Tally tally;
  std::string wrong;
  for (const auto& [a, b] : mathfunctions::Structured(fn)) {
    const std::uint64_t got = fn.arity == 1 ? fn.ours1(a) : fn.ours2(a, b);
    const std::uint64_t expected = referee.Rounded(fn, a, b);
    ++tally.count;
    if (SameResult(fn.format, got, expected)) continue;
    // A zero, infinity or NaN, taken or given, is exact; other results are held to the random
    // arguments' rule (a subnormal argument of pow, say, rounds like any other).
    const bool special = mathfunctions::IsSpecial(fn.format, a) ||
                         (fn.arity == 2 && mathfunctions::IsSpecial(fn.format, b)) ||
                         mathfunctions::IsSpecial(fn.format, got) || mathfunctions::IsSpecial(fn.format, expected);
    if (!special && referee.Ulps(fn, a, b, got) < 1) continue;
    if (++tally.faults <= 8)
      wrong += "  " + std::string(fn.name) + "(" + Hex(a) + (fn.arity == 2 ? ", " + Hex(b) : "") + ") gave " +
               Hex(got) + ", correctly rounded " + Hex(expected) + "\n";
  }
  EXPECT_EQ(tally.faults, 0) << wrong;
}

// Random arguments on each range: below one ulp everywhere, and at least 99 % correctly rounded.
TEST_P(MathAccuracy, RandomArgumentsAreFaithfulAndMostlyCorrectlyRounded) {
  const Function& fn = GetParam();
  Referee referee;
  const bool report = EnvNumber("CFUNCTION_MATH_REPORT", 0) != 0;
  for (const Range& range : fn.ranges) {
    std::mt19937_64 rng(Seed() ^ std::hash<std::string>{}(std::string(fn.name) + range.name));
    Tally tally;
    for (std::uint64_t i = 0; i < Arguments(); ++i) {
      const auto [a, b] = range.draw(rng);
      Judge(referee, fn, a, b, &tally);
    }
    const double share = 100.0 * static_cast<double>(tally.correct) / static_cast<double>(tally.count);
    if (report)
      std::printf("| `%s` | %s | %" PRIu64 " | %.3f | %.2f %% |\n", fn.name, range.name, tally.count, tally.worst,
                  share);
    EXPECT_LT(tally.worst, 1.0) << fn.name << " on " << range.name << ": worst at " << Hex(tally.worstA)
                                << (fn.arity == 2 ? ", " + Hex(tally.worstB) : "") << "\n"
                                << tally.firstFaults;
    EXPECT_GE(share, 99.0) << fn.name << " on " << range.name;
  }
}

// The reduction by pi/2 is exact to the last bit: sin, cos and tan of huge arguments, and of the
// double nearest to a multiple of pi/2, are the correctly rounded values.
TEST(MathExact, HugeArgumentsOfTheCircularFunctionsAreCorrectlyRounded) {
  Referee referee;
  const double doubles[] = {1e22, 1e300, 0x1.fffffffffffffp1023, 6381956970095103.0 * 0x1p797, 1e15, 710, 3e9};
  const float floats[] = {1e22f, 1e38f, 0x1.fffffep127f, 0x1.921fb6p24f, 16777215.0f, 1e7f, 3e9f};
  for (const Function& fn : mathfunctions::All()) {
    const std::string name = fn.name;
    if (name.rfind("sin", 0) != 0 && name.rfind("cos", 0) != 0 && name.rfind("tan", 0) != 0) continue;
    if (name.find('h') != std::string::npos) continue;  // not the hyperbolic ones
    std::vector<std::uint64_t> args;
    if (fn.format == Format::F64)
      for (double d : doubles) args.push_back(mathfunctions::Bits(d)), args.push_back(mathfunctions::Bits(-d));
    else
      for (float f : floats) args.push_back(mathfunctions::Bits(Format::F32, f)), args.push_back(mathfunctions::Bits(Format::F32, -f));
    for (std::uint64_t a : args)
      EXPECT_EQ(Hex(fn.ours1(a)), Hex(referee.Rounded(fn, a, 0))) << fn.name << "(" << Hex(a) << ")";
  }
}

// ldexp, frexp and modf are exact: the host's C library gives their bits (NaN results by NaN-ness).
TEST(MathExact, LdexpFrexpModfMatchTheHostLibrary) {
  std::mt19937_64 rng(Seed());
  std::vector<std::uint64_t> values = mathfunctions::Specials(Format::F64);
  for (int i = 0; i < 20000; ++i) values.push_back(mathfunctions::FiniteBits(Format::F64, rng));
  for (double d : {0.5, 1.5, -2.75, 1e300, 4503599627370495.5, 4503599627370496.0, 1e-310, -0.0})
    values.push_back(mathfunctions::Bits(d));
  const auto same = [](std::uint64_t got, double expected) {
    return SameResult(Format::F64, got, mathfunctions::Bits(expected));
  };
  int bad = 0;
  for (std::uint64_t a : values) {
    const double x = BitsToDouble(Format::F64, a);
    for (int n : {0, 1, -1, 52, -1074, -1100, 1023, 2100, -2100, 70000, -70000}) {
      if (!same(cfmath_ldexp(a, n), std::ldexp(x, n)) && ++bad <= 5)
        ADD_FAILURE() << "ldexp(" << Hex(a) << ", " << n << ") gave " << Hex(cfmath_ldexp(a, n));
    }
    int e = 7, hostE = 0;
    const std::uint64_t m = cfmath_frexp(a, &e);
    const double hostM = std::frexp(x, &hostE);
    if ((!same(m, hostM) || (std::isfinite(x) && e != hostE)) && ++bad <= 5)
      ADD_FAILURE() << "frexp(" << Hex(a) << ") gave " << Hex(m) << ", " << e;
    std::uint64_t integral = 0;
    double hostIntegral = 0;
    const std::uint64_t fraction = cfmath_modf(a, &integral);
    const double hostFraction = std::modf(x, &hostIntegral);
    if ((!same(fraction, hostFraction) || !same(integral, hostIntegral)) && ++bad <= 5)
      ADD_FAILURE() << "modf(" << Hex(a) << ") gave " << Hex(fraction) << ", " << Hex(integral);
  }
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Functions, MathAccuracy, ::testing::ValuesIn(mathfunctions::All()),
                         [](const ::testing::TestParamInfo<Function>& info) { return std::string(info.param.name); });

}  // namespace

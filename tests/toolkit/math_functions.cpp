// The functions under test, their argument ranges and their structured arguments.
#include "math_functions.h"

namespace mathfunctions {
namespace {

// Builds the table of functions under test and the fixed arguments each must get exactly. The
// templates above All() draw random arguments as a Pair of bit patterns in format F, and a drawer
// for a function of one argument leaves the second half 0. The range helpers group drawers for
// functions of one family, and All() joins them to the host's functions. Float functions pass
// through the Single adapters, so both formats fit the same 64-bit pointers in Function.
// Structured() needs only an entry's format and arity, and uses no random numbers.
constexpr double kPi = 3.14159265358979323846;

template <Format F>
Pair Whole(std::mt19937_64& rng) {
  return {FiniteBits(F, rng), 0};
}
template <Format F>
Pair WholePair(std::mt19937_64& rng) {
  // Braces evaluate their items from left to right, so the first argument takes its numbers from
  // rng before the second and a seed gives the same pairs again.
  return {FiniteBits(F, rng), FiniteBits(F, rng)};
}
template <Format F>
Pair PositiveWhole(std::mt19937_64& rng) {
  const std::uint64_t sign = F == Format::F64 ? 0x8000000000000000ull : 0x80000000u;
  // Clearing the sign folds negative draws onto positive ones instead of drawing again. Zero and
  // subnormals stay possible.
  return {FiniteBits(F, rng) & ~sign, 0};
}
template <Format F, int Low, int High>
Pair Between(std::mt19937_64& rng) {
  // The draw is made in double and then rounded to F, so a float can land on High itself.
  return {Bits(F, Uniform(rng, Low, High)), 0};
}
template <Format F, int Low, int High>
Pair PairBetween(std::mt19937_64& rng) {
  return {Bits(F, Uniform(rng, Low, High)), Bits(F, Uniform(rng, Low, High))};
}
template <Format F>
Pair LogBasic(std::mt19937_64& rng) {
  return {Bits(F, LogUniform(rng, 1e-10, 1e10)), 0};
}
// exp over the arguments whose results are finite and not zero.
template <Format F>
Pair ExpDomain(std::mt19937_64& rng) {
  // exp overflows a double above about 709.78 and rounds to zero below about -745.13; for float
  // the limits are about 88.72 and -103.97. The bounds lie just inside, so results go down into
  // the subnormals.
  return {Bits(F, F == Format::F64 ? Uniform(rng, -745.1, 709.7) : Uniform(rng, -103.9, 88.7)), 0};
}
template <Format F>
Pair PowBasic(std::mt19937_64& rng) {
  return {Bits(F, LogUniform(rng, 0.1, 100)), Bits(F, Uniform(rng, -5, 5))};
}
// pow over x of any size and y such that the result stays finite and not zero.
template <Format F>
Pair PowDomain(std::mt19937_64& rng) {
  // The result's base-2 logarithm is y * l2, so holding that product within the limit keeps the
  // result in the normal range, whose largest powers are 2^1023 and 2^127. With l2 = 10, x is 1024
  // and y runs to 100 either way, for results from 2^-1000 to 2^1000.
  const double limit = F == Format::F64 ? 1000 : 120;
  const double l2 = Uniform(rng, -limit, limit);  // log2 x
  const double x = std::exp2(l2);
  // The floor of 1e-3 avoids a division by zero when x is 1 and holds |y| to 1e6 for double, 1.2e5
  // for float.
  const double y = Uniform(rng, -limit, limit) / (std::fabs(l2) < 1e-3 ? 1e-3 : std::fabs(l2));
  return {Bits(F, x), Bits(F, y)};
}
// pow of a negative x to an integer y.
template <Format F>
Pair PowNegative(std::mt19937_64& rng) {
  // A negative x has a real power only for a whole y, hence the floor. Odd and even y both occur,
  // so both signs of result do too.
  return {Bits(F, -LogUniform(rng, 0.1, 100)), Bits(F, std::floor(Uniform(rng, -20, 20)))};
}

// Near 1, where a logarithm is small.
template <Format F>
Pair NearOne(std::mt19937_64& rng) {
  // LogBasic lands in this band only about once in a thousand draws, so it gets a range of its
  // own.
  return {Bits(F, 1 + Uniform(rng, -0.02, 0.02)), 0};
}
// The hyperbolic functions over the arguments whose results are finite.
template <Format F>
Pair HyperbolicDomain(std::mt19937_64& rng) {
  // sinh and cosh grow as e^|x| / 2, so they stay finite about ln 2 = 0.69 further out than exp
  // does: to about 710.47 for double and 89.41 for float. The last stretch catches a method that
  // forms e^x first and halves it afterwards.
  return {Bits(F, F == Format::F64 ? Uniform(rng, -710.4, 710.4) : Uniform(rng, -89.4, 89.4)), 0};
}

template <Format F>
std::vector<Range> HyperbolicRanges() {
  return {{"[-10, 10]", Between<F, -10, 10>}, {"[-1, 1]", Between<F, -1, 1>}, {"finite results", HyperbolicDomain<F>},
          {"all finite", Whole<F>}};
}
template <Format F>
std::vector<Range> LogRanges() {
  // No range here draws a negative argument; those come from Structured(), which adds both signs
  // of its values.
  return {{"(1e-10, 1e10)", LogBasic<F>}, {"near 1", NearOne<F>}, {"all positive", PositiveWhole<F>}};
}

// Near +-1, where asin and acos are steepest.
template <Format F>
Pair NearUnit(std::mt19937_64& rng) {
  // d runs from 2^-40 to 1/2, evenly in its exponent. In float, a d of 2^-25 or less rounds away
  // and leaves exactly 1 or -1, which is 15 of the 39 powers of two covered.
  const double d = std::exp2(Uniform(rng, -40, -1));
  return {Bits(F, rng() & 1 ? d - 1 : 1 - d), 0};
}
template <Format F>
std::vector<Range> InverseSineRanges() {
  return {{"[-1, 1]", Between<F, -1, 1>}, {"near +-1", NearUnit<F>}, {"all finite", Whole<F>}};
}

template <Format F>
std::vector<Range> TrigRanges() {
  return {{"[-10, 10]", Between<F, -10, 10>}, {"all finite", Whole<F>}};
}

// The arity and the pointer that is set must agree, because callers choose between ours1 and ours2
// by arity alone.
Function One(const char* name, std::uint64_t (*ours)(std::uint64_t), std::vector<Range> ranges) {
  return {name, Format::F64, 1, ours, nullptr, std::move(ranges)};
}
Function Two(const char* name, std::uint64_t (*ours)(std::uint64_t, std::uint64_t), std::vector<Range> ranges) {
  return {name, Format::F64, 2, nullptr, ours, std::move(ranges)};
}

// Here F is a function, not a format. Each instantiation is a plain function with the 64-bit
// signature, which a pointer in Function can hold. The argument's low 32 bits carry the float, and
// the result is widened with zeros, so it compares equal to a float pattern from Bits. The type of
// the function given picks between the two Single templates.
template <std::uint32_t (*F)(std::uint32_t)>
std::uint64_t Single(std::uint64_t a) {
  return F(static_cast<std::uint32_t>(a));
}
template <std::uint32_t (*F)(std::uint32_t, std::uint32_t)>
std::uint64_t Single(std::uint64_t a, std::uint64_t b) {
  return F(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}
Function OneF(const char* name, std::uint64_t (*ours)(std::uint64_t), std::vector<Range> ranges) {
  return {name, Format::F32, 1, ours, nullptr, std::move(ranges)};
}
Function TwoF(const char* name, std::uint64_t (*ours)(std::uint64_t, std::uint64_t), std::vector<Range> ranges) {
  return {name, Format::F32, 2, nullptr, ours, std::move(ranges)};
}

}  // namespace

// The name does double duty: the chip's probe is called by it and gtest names the case after it,
// so it must be unique and a plain identifier.
std::vector<Function> All() {
  constexpr Format S = Format::F32;
  constexpr Format D = Format::F64;
  return {
      One("sin", cfmath_sin, TrigRanges<D>()),
      One("cos", cfmath_cos, TrigRanges<D>()),
      One("tan", cfmath_tan, TrigRanges<D>()),
      One("atan", cfmath_atan, {{"[-100, 100]", Between<D, -100, 100>}, {"all finite", Whole<D>}}),
      Two("atan2", cfmath_atan2, {{"[-100, 100]^2", PairBetween<D, -100, 100>}, {"all finite", WholePair<D>}}),
      One("exp", cfmath_exp, {{"[-20, 20]", Between<D, -20, 20>}, {"finite results", ExpDomain<D>}}),
      One("log", cfmath_log, LogRanges<D>()),
      Two("pow", cfmath_pow,
          {{"(0.1, 100) x [-5, 5]", PowBasic<D>}, {"finite results", PowDomain<D>}, {"x < 0", PowNegative<D>}}),
      Two("fmod", cfmath_fmod, {{"[-100, 100]^2", PairBetween<D, -100, 100>}, {"all finite", WholePair<D>}}),
      OneF("sinf", Single<cfmath_sinf>, TrigRanges<S>()),
      OneF("cosf", Single<cfmath_cosf>, TrigRanges<S>()),
      OneF("tanf", Single<cfmath_tanf>, TrigRanges<S>()),
      OneF("atanf", Single<cfmath_atanf>, {{"[-100, 100]", Between<S, -100, 100>}, {"all finite", Whole<S>}}),
      TwoF("atan2f", Single<cfmath_atan2f>,
           {{"[-100, 100]^2", PairBetween<S, -100, 100>}, {"all finite", WholePair<S>}}),
      OneF("expf", Single<cfmath_expf>, {{"[-20, 20]", Between<S, -20, 20>}, {"finite results", ExpDomain<S>}}),
      OneF("logf", Single<cfmath_logf>, LogRanges<S>()),
      TwoF("powf", Single<cfmath_powf>,
           {{"(0.1, 100) x [-5, 5]", PowBasic<S>}, {"finite results", PowDomain<S>}, {"x < 0", PowNegative<S>}}),
      TwoF("fmodf", Single<cfmath_fmodf>, {{"[-100, 100]^2", PairBetween<S, -100, 100>}, {"all finite", WholePair<S>}}),
      One("sinh", cfmath_sinh, HyperbolicRanges<D>()),
      One("cosh", cfmath_cosh, HyperbolicRanges<D>()),
      One("tanh", cfmath_tanh, HyperbolicRanges<D>()),
      One("log10", cfmath_log10, LogRanges<D>()),
      OneF("sinhf", Single<cfmath_sinhf>, HyperbolicRanges<S>()),
      OneF("coshf", Single<cfmath_coshf>, HyperbolicRanges<S>()),
      OneF("tanhf", Single<cfmath_tanhf>, HyperbolicRanges<S>()),
      OneF("log10f", Single<cfmath_log10f>, LogRanges<S>()),
      One("asin", cfmath_asin, InverseSineRanges<D>()),
      One("acos", cfmath_acos, InverseSineRanges<D>()),
      Two("hypot", cfmath_hypot, {{"[-100, 100]^2", PairBetween<D, -100, 100>}, {"all finite", WholePair<D>}}),
      OneF("asinf", Single<cfmath_asinf>, InverseSineRanges<S>()),
      OneF("acosf", Single<cfmath_acosf>, InverseSineRanges<S>()),
      TwoF("hypotf", Single<cfmath_hypotf>, {{"[-100, 100]^2", PairBetween<S, -100, 100>}, {"all finite", WholePair<S>}}),
  };
}

std::vector<Pair> Structured(const Function& fn) {
  const Format f = fn.format;
  std::vector<std::uint64_t> values = Specials(f);
  // Several values sit beside a limit: 709.79 is just past exp's overflow in double, -745.14 just
  // past its underflow to zero, and 88.72 and -103.97 just inside the float limits.
  const double common[] = {kPi / 4, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi, 100 * kPi, 1e22, 1e300, 0x1p1023,
                           709.782712893384, 709.79, -745.1332191019411, -745.14, -708.4, 88.72, -103.97, 1e-10,
                           1e10, 0.1, 10, 100, 1e-300, 0x1.0000000000001p0, 0x1.fffffffffffffp-1, 3, -3, 0.75, 1.5,
                           // powers exactly halfway between two values: 10^23, 3^34, 2^-1075, 134217727^2, 4097^2 (float)
                           23, 34, 1075, 134217727, 4097, 5, 2.5, 0.5};
  for (double d : common) {
    values.push_back(Bits(f, d));
    values.push_back(Bits(f, -d));
  }
  // This value is about 2^849, far beyond float's range, so only the double list gets it.
  if (f == Format::F64) values.push_back(Bits(6381956970095103.0 * 0x1p797));  // nearest to a multiple of pi/2
  std::vector<Pair> pairs;
  for (std::uint64_t a : values) {
    if (fn.arity == 1) {
      pairs.push_back({a, 0});
      continue;
    }
    // Crossing the list with itself is what brings 10 together with 23, or 3 with 34. The double
    // list has 93 values, so a function of two arguments gets 93 * 93 = 8649 pairs; each value
    // added to the list adds nearly 190 more.
    for (std::uint64_t b : values) pairs.push_back({a, b});
  }
  return pairs;
}

}  // namespace mathfunctions

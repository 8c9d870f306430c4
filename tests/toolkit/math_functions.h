// The functions of the toolkit's math.h as the tests and the cost bench see them: the host's
// build of the same C (each function renamed cfmath_NAME, taking and returning bit patterns),
// the argument ranges they are measured on, and the structured arguments they must get exactly.
#ifndef TESTS_TOOLKIT_MATH_FUNCTIONS_H
#define TESTS_TOOLKIT_MATH_FUNCTIONS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

extern "C" {
#define CFMATH_ONE(name) std::uint64_t cfmath_##name(std::uint64_t); std::uint32_t cfmath_##name##f(std::uint32_t);
#define CFMATH_TWO(name)                                   \
  std::uint64_t cfmath_##name(std::uint64_t, std::uint64_t); \
  std::uint32_t cfmath_##name##f(std::uint32_t, std::uint32_t);
CFMATH_ONE(sin)
CFMATH_ONE(cos)
CFMATH_ONE(tan)
CFMATH_ONE(asin)
CFMATH_ONE(acos)
CFMATH_ONE(atan)
CFMATH_ONE(sinh)
CFMATH_ONE(cosh)
CFMATH_ONE(tanh)
CFMATH_ONE(exp)
CFMATH_ONE(log)
CFMATH_ONE(log10)
CFMATH_TWO(atan2)
CFMATH_TWO(pow)
CFMATH_TWO(fmod)
CFMATH_TWO(hypot)
#undef CFMATH_ONE
#undef CFMATH_TWO
std::uint64_t cfmath_ldexp(std::uint64_t, int);
std::uint64_t cfmath_frexp(std::uint64_t, int*);
std::uint64_t cfmath_modf(std::uint64_t, std::uint64_t*);
}

namespace mathfunctions {

enum class Format { F32, F64 };

using Pair = std::pair<std::uint64_t, std::uint64_t>;

inline std::uint64_t Bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}
inline std::uint64_t Bits(Format f, double d) {
  if (f == Format::F64) return Bits(d);
  const float x = static_cast<float>(d);
  std::uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

// A set of arguments to draw from, named for the reports.
struct Range {
  const char* name;
  Pair (*draw)(std::mt19937_64&);
};

struct Function {
  const char* name;
  Format format;
  int arity;
  std::uint64_t (*ours1)(std::uint64_t);
  std::uint64_t (*ours2)(std::uint64_t, std::uint64_t);
  std::vector<Range> ranges;
};

inline double Uniform(std::mt19937_64& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}
// Uniform in the logarithm: as many arguments in each decade.
inline double LogUniform(std::mt19937_64& rng, double low, double high) {
  return std::exp(Uniform(rng, std::log(low), std::log(high)));
}
// Any finite value of the format, its bits drawn at random (every exponent as likely).
inline std::uint64_t FiniteBits(Format f, std::mt19937_64& rng) {
  for (;;) {
    const std::uint64_t v = f == Format::F64 ? rng() : rng() & 0xFFFFFFFFu;
    const bool finite = f == Format::F64 ? (v & 0x7FF0000000000000ull) != 0x7FF0000000000000ull
                                         : (v & 0x7F800000u) != 0x7F800000u;
    if (finite) return v;
  }
}

// A zero, an infinity or a NaN (its exponent field all ones, or all zeros with no fraction).
inline bool IsSpecial(Format f, std::uint64_t v) {
  if (f == Format::F64) {
    const std::uint64_t m = v & 0x7FFFFFFFFFFFFFFFull;
    return m == 0 || m >= 0x7FF0000000000000ull;
  }
  const std::uint64_t m = v & 0x7FFFFFFFu;
  return m == 0 || m >= 0x7F800000u;
}

// The values every function meets: zeros, subnormals, the normal range's edges, infinities, NaN.
inline std::vector<std::uint64_t> Specials(Format f) {
  std::vector<std::uint64_t> v;
  if (f == Format::F64) {
    v = {0, 1, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull,
         0x7FF8000000000000ull, 0x3FF0000000000000ull, 0x3FE0000000000000ull, 0x4000000000000000ull};
  } else {
    v = {0, 1, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0x7F800000, 0x7FC00000, 0x3F800000, 0x3F000000, 0x40000000};
  }
  const std::size_t n = v.size();
  const std::uint64_t sign = f == Format::F64 ? 0x8000000000000000ull : 0x80000000u;
  for (std::size_t i = 0; i < n; ++i) v.push_back(v[i] | sign);
  return v;
}

// gtest names a case's function by its name.
inline void PrintTo(const Function& f, std::ostream* os) { *os << f.name; }

std::vector<Function> All();
std::vector<Pair> Structured(const Function& fn);

}  // namespace mathfunctions

#endif  // TESTS_TOOLKIT_MATH_FUNCTIONS_H

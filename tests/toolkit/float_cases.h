// The operations of the soft-float runtime with the host's own result for each (x86-64 SSE
// arithmetic is IEEE 754 with round to nearest, ties to even), and the operands to try them on:
// tables of special values and seeded random ones. Shared by the runtime's test and its benchmark.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace floatcases {

// What an operand or a result is: its bit pattern lies in a 64-bit slot, zero-extended.
enum class Kind { F32, F64, I32, U32, I64, U64 };

using HostFunction = std::uint64_t (*)(std::uint64_t a, std::uint64_t b);

// One row of the table: how to name the operation, what its operand slots hold, and how the host
// computes the same result. The in and out kinds also steer RandomPair's choice of operands and
// the way Matches compares.
struct Operation {
  const char* name;    // the runtime's helper; the probe's loop is run_<probe>
  const char* probe;
  Kind in;             // of both operands
  Kind out;
  // 1 or 2. The host function takes two slots either way and ignores the second when this is 1.
  int arity;
  HostFunction host;
};

// Reads the low 32 bits of the slot and drops the rest, so a slot with stray upper bits still
// gives the same float.
inline float F(std::uint64_t v) { return std::bit_cast<float>(static_cast<std::uint32_t>(v)); }
inline double D(std::uint64_t v) { return std::bit_cast<double>(v); }
// Goes through a 32-bit pattern, so the upper half of the slot is zero; Matches compares whole
// slots and relies on that.
inline std::uint64_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }
// The cast to unsigned stops sign extension: -1 becomes 0x00000000FFFFFFFF, not sixty-four one
// bits.
inline std::uint64_t Int(std::int32_t i) { return static_cast<std::uint32_t>(i); }
inline std::uint64_t Int(std::uint32_t u) { return u; }

// The runtime's conversions to integers: truncation toward zero, saturation to the type's
// bounds out of range, 0 for a NaN (where C leaves the result undefined).
template <typename I, typename R>
I Saturated(R value) {
  // Has to come first: a NaN fails both range comparisons below, and the final cast of it would be
  // undefined.
  if (std::isnan(value)) return 0;
  // Zero or a negative power of two, so it is exact in float and in double.
  const R low = static_cast<R>(std::numeric_limits<I>::min());
  // The bound is the first value out of range, because the largest integer itself may not fit R:
  // 2^31 - 1 has no exact float. With an exclusive bound, a double of 2147483647.5 still passes
  // and truncates to 2147483647.
  const R high = std::ldexp(R{1}, std::numeric_limits<I>::digits);  // 2^31, 2^32, 2^63, 2^64
  // For unsigned types the low bound is 0, so every negative value ends here and gives 0.
  if (value <= low) return std::numeric_limits<I>::min();
  if (value >= high) return std::numeric_limits<I>::max();
  // Defined behaviour, since the value now lies strictly between the bounds.
  return static_cast<I>(value);
}

// A comparison helper's result: -1, 0 or 1, the given value when either operand is a NaN.
template <typename R>
std::uint64_t Order(R a, R b, int unordered) {
  // The caller picks the value that makes its own test fail. The less-than helpers pass 1, so a
  // check for a result below 0 is false for a NaN; the greater-than helpers pass -1 for the
  // opposite check.
  if (std::isnan(a) || std::isnan(b)) return Int(unordered);
  // The difference of two truth values gives 1, 0 or -1 without a branch; +0 and -0 compare equal
  // and give 0.
  return Int((a > b) - (a < b));
}
// Serves the helpers for equality and for inequality alike: both return zero when the operands are
// equal, and their callers test for zero or nonzero. A NaN gives 1, so it is unequal to
// everything, itself included.
template <typename R>
std::uint64_t Unequal(R a, R b) {
  return Int(std::isnan(a) || std::isnan(b) || a != b ? 1 : 0);
}

// clang-format off
inline const std::vector<Operation>& Operations() {
  using K = Kind;
  // Built on the first call and kept until the program ends, so references to its rows stay valid.
  // The lambdas capture nothing, which lets them convert to HostFunction. Rows named after an
  // operator give 0 or 1, while the ordering helpers beside them give -1, 0 or 1.
  static const std::vector<Operation> table = {
    {"__addsf3", "addsf3", K::F32, K::F32, 2, [](auto a, auto b) { return Bits(F(a) + F(b)); }},
    {"__subsf3", "subsf3", K::F32, K::F32, 2, [](auto a, auto b) { return Bits(F(a) - F(b)); }},
    {"__mulsf3", "mulsf3", K::F32, K::F32, 2, [](auto a, auto b) { return Bits(F(a) * F(b)); }},
    {"__divsf3", "divsf3", K::F32, K::F32, 2, [](auto a, auto b) { return Bits(F(a) / F(b)); }},
    {"__negsf2", "negsf2", K::F32, K::F32, 1, [](auto a, auto) { return Bits(-F(a)); }},
    {"__eqsf2", "eqsf2", K::F32, K::I32, 2, [](auto a, auto b) { return Unequal(F(a), F(b)); }},
    {"__nesf2", "nesf2", K::F32, K::I32, 2, [](auto a, auto b) { return Unequal(F(a), F(b)); }},
    {"__ltsf2", "ltsf2", K::F32, K::I32, 2, [](auto a, auto b) { return Order(F(a), F(b), 1); }},
    {"__lesf2", "lesf2", K::F32, K::I32, 2, [](auto a, auto b) { return Order(F(a), F(b), 1); }},
    {"__gtsf2", "gtsf2", K::F32, K::I32, 2, [](auto a, auto b) { return Order(F(a), F(b), -1); }},
    {"__gesf2", "gesf2", K::F32, K::I32, 2, [](auto a, auto b) { return Order(F(a), F(b), -1); }},
    {"__unordsf2", "unordsf2", K::F32, K::I32, 2, [](auto a, auto b) { return Int(std::isunordered(F(a), F(b)) ? 1 : 0); }},
    {"float ==", "float_eq", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) == F(b) ? 1 : 0); }},
    {"float !=", "float_ne", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) != F(b) ? 1 : 0); }},
    {"float <", "float_lt", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) < F(b) ? 1 : 0); }},
    {"float <=", "float_le", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) <= F(b) ? 1 : 0); }},
    {"float >", "float_gt", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) > F(b) ? 1 : 0); }},
    {"float >=", "float_ge", K::F32, K::I32, 2, [](auto a, auto b) { return Int(F(a) >= F(b) ? 1 : 0); }},
    {"__floatsisf", "floatsisf", K::I32, K::F32, 1, [](auto a, auto) { return Bits(static_cast<float>(static_cast<std::int32_t>(a))); }},
    {"__floatunsisf", "floatunsisf", K::U32, K::F32, 1, [](auto a, auto) { return Bits(static_cast<float>(static_cast<std::uint32_t>(a))); }},
    {"__floatdisf", "floatdisf", K::I64, K::F32, 1, [](auto a, auto) { return Bits(static_cast<float>(static_cast<std::int64_t>(a))); }},
    {"__floatundisf", "floatundisf", K::U64, K::F32, 1, [](auto a, auto) { return Bits(static_cast<float>(a)); }},
    {"__fixsfsi", "fixsfsi", K::F32, K::I32, 1, [](auto a, auto) { return Int(Saturated<std::int32_t>(F(a))); }},
    {"__fixunssfsi", "fixunssfsi", K::F32, K::U32, 1, [](auto a, auto) { return Int(Saturated<std::uint32_t>(F(a))); }},
    {"__fixsfdi", "fixsfdi", K::F32, K::I64, 1, [](auto a, auto) { return static_cast<std::uint64_t>(Saturated<std::int64_t>(F(a))); }},
    {"__fixunssfdi", "fixunssfdi", K::F32, K::U64, 1, [](auto a, auto) { return Saturated<std::uint64_t>(F(a)); }},

    {"__adddf3", "adddf3", K::F64, K::F64, 2, [](auto a, auto b) { return Bits(D(a) + D(b)); }},
    {"__subdf3", "subdf3", K::F64, K::F64, 2, [](auto a, auto b) { return Bits(D(a) - D(b)); }},
    {"__muldf3", "muldf3", K::F64, K::F64, 2, [](auto a, auto b) { return Bits(D(a) * D(b)); }},
    {"__divdf3", "divdf3", K::F64, K::F64, 2, [](auto a, auto b) { return Bits(D(a) / D(b)); }},
    {"__negdf2", "negdf2", K::F64, K::F64, 1, [](auto a, auto) { return Bits(-D(a)); }},
    {"__eqdf2", "eqdf2", K::F64, K::I32, 2, [](auto a, auto b) { return Unequal(D(a), D(b)); }},
    {"__nedf2", "nedf2", K::F64, K::I32, 2, [](auto a, auto b) { return Unequal(D(a), D(b)); }},
    {"__ltdf2", "ltdf2", K::F64, K::I32, 2, [](auto a, auto b) { return Order(D(a), D(b), 1); }},
    {"__ledf2", "ledf2", K::F64, K::I32, 2, [](auto a, auto b) { return Order(D(a), D(b), 1); }},
    {"__gtdf2", "gtdf2", K::F64, K::I32, 2, [](auto a, auto b) { return Order(D(a), D(b), -1); }},
    {"__gedf2", "gedf2", K::F64, K::I32, 2, [](auto a, auto b) { return Order(D(a), D(b), -1); }},
    {"__unorddf2", "unorddf2", K::F64, K::I32, 2, [](auto a, auto b) { return Int(std::isunordered(D(a), D(b)) ? 1 : 0); }},
    {"double ==", "double_eq", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) == D(b) ? 1 : 0); }},
    {"double !=", "double_ne", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) != D(b) ? 1 : 0); }},
    {"double <", "double_lt", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) < D(b) ? 1 : 0); }},
    {"double <=", "double_le", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) <= D(b) ? 1 : 0); }},
    {"double >", "double_gt", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) > D(b) ? 1 : 0); }},
    {"double >=", "double_ge", K::F64, K::I32, 2, [](auto a, auto b) { return Int(D(a) >= D(b) ? 1 : 0); }},
    {"__floatsidf", "floatsidf", K::I32, K::F64, 1, [](auto a, auto) { return Bits(static_cast<double>(static_cast<std::int32_t>(a))); }},
    {"__floatunsidf", "floatunsidf", K::U32, K::F64, 1, [](auto a, auto) { return Bits(static_cast<double>(static_cast<std::uint32_t>(a))); }},
    {"__floatdidf", "floatdidf", K::I64, K::F64, 1, [](auto a, auto) { return Bits(static_cast<double>(static_cast<std::int64_t>(a))); }},
    {"__floatundidf", "floatundidf", K::U64, K::F64, 1, [](auto a, auto) { return Bits(static_cast<double>(a)); }},
    {"__fixdfsi", "fixdfsi", K::F64, K::I32, 1, [](auto a, auto) { return Int(Saturated<std::int32_t>(D(a))); }},
    {"__fixunsdfsi", "fixunsdfsi", K::F64, K::U32, 1, [](auto a, auto) { return Int(Saturated<std::uint32_t>(D(a))); }},
    {"__fixdfdi", "fixdfdi", K::F64, K::I64, 1, [](auto a, auto) { return static_cast<std::uint64_t>(Saturated<std::int64_t>(D(a))); }},
    {"__fixunsdfdi", "fixunsdfdi", K::F64, K::U64, 1, [](auto a, auto) { return Saturated<std::uint64_t>(D(a)); }},

    {"__extendsfdf2", "extendsfdf2", K::F32, K::F64, 1, [](auto a, auto) { return Bits(static_cast<double>(F(a))); }},
    {"__truncdfsf2", "truncdfsf2", K::F64, K::F32, 1, [](auto a, auto) { return Bits(static_cast<float>(D(a))); }},

    {"sqrtf", "sqrtf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::sqrt(F(a))); }},
    {"sqrt", "sqrt", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::sqrt(D(a))); }},
    {"fabsf", "fabsf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::fabs(F(a))); }},
    {"fabs", "fabs", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::fabs(D(a))); }},
    {"floorf", "floorf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::floor(F(a))); }},
    {"floor", "floor", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::floor(D(a))); }},
    {"ceilf", "ceilf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::ceil(F(a))); }},
    {"ceil", "ceil", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::ceil(D(a))); }},
    {"truncf", "truncf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::trunc(F(a))); }},
    {"trunc", "trunc", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::trunc(D(a))); }},
    {"roundf", "roundf", K::F32, K::F32, 1, [](auto a, auto) { return Bits(std::round(F(a))); }},
    {"round", "round", K::F64, K::F64, 1, [](auto a, auto) { return Bits(std::round(D(a))); }},
    {"isnan (float)", "isnan_float", K::F32, K::I32, 1, [](auto a, auto) { return Int(std::isnan(F(a)) ? 1 : 0); }},
    {"isnan (double)", "isnan_double", K::F64, K::I32, 1, [](auto a, auto) { return Int(std::isnan(D(a)) ? 1 : 0); }},
    {"isinf (float)", "isinf_float", K::F32, K::I32, 1, [](auto a, auto) { return Int(std::isinf(F(a)) ? 1 : 0); }},
    {"isinf (double)", "isinf_double", K::F64, K::I32, 1, [](auto a, auto) { return Int(std::isinf(D(a)) ? 1 : 0); }},
    {"isfinite (float)", "isfinite_float", K::F32, K::I32, 1, [](auto a, auto) { return Int(std::isfinite(F(a)) ? 1 : 0); }},
    {"isfinite (double)", "isfinite_double", K::F64, K::I32, 1, [](auto a, auto) { return Int(std::isfinite(D(a)) ? 1 : 0); }},
    {"signbit (float)", "signbit_float", K::F32, K::I32, 1, [](auto a, auto) { return Int(std::signbit(F(a)) ? 1 : 0); }},
    {"signbit (double)", "signbit_double", K::F64, K::I32, 1, [](auto a, auto) { return Int(std::signbit(D(a)) ? 1 : 0); }},
  };
  return table;
}

// Special operands: signed zeros, the smallest and largest subnormal, the smallest normal, one,
// the largest finite, infinities, quiet and signalling NaNs (with either sign), values whose sums,
// products and conversions fall on rounding ties, and integers around 2^24, 2^31, 2^32, 2^53,
// 2^63 and 2^64.
inline const std::vector<std::uint64_t> kSpecial32 = {
    0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x807FFFFF, 0x00800000, 0x80800000,
    0x00800001, 0x00FFFFFF, 0x3F800000, 0xBF800000, 0x3F800001, 0x3F7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF,
    0x7F000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF800001, 0x7FBFFFFF,
    0x33800000, 0x33800001, 0x34000000, 0xB3800000, 0x3F000000, 0xBF000000, 0x3EFFFFFF, 0x3FC00000,
    0xBFC00000, 0x40200000, 0xC0200000, 0x3FFFFFFF, 0x40400000, 0x40490FDB, 0x4B7FFFFF, 0x4B800000,
    0x4B800001, 0xCB800000, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001, 0x4F7FFFFF, 0x4F800000,
    0x5A000000, 0x5EFFFFFF, 0x5F000000, 0xDF000000, 0xDF000001, 0x5F7FFFFF, 0x5F800000, 0x1F800000,
    0x20000000, 0x5F800001, 0x0C000000, 0x00400000, 0x3F400000, 0x3FA00000,
};
// Besides the limits of double, the table holds values that matter when narrowing to float.
// 0x3FF0000010000000 is 1 + 2^-24, halfway between two floats, and goes to the even one, 1; with
// its last bit set it lies above the tie and rounds up to 1 + 2^-23.
inline const std::vector<std::uint64_t> kSpecial64 = {
    0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x8000000000000001,
    0x000FFFFFFFFFFFFF, 0x800FFFFFFFFFFFFF, 0x0010000000000000, 0x8010000000000000,
    0x0010000000000001, 0x001FFFFFFFFFFFFF, 0x3FF0000000000000, 0xBFF0000000000000,
    0x3FF0000000000001, 0x3FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF,
    0x7FE0000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000,
    0xFFF8000000000000, 0x7FF0000000000001, 0xFFF0000000000001, 0x7FF7FFFFFFFFFFFF,
    0x3CA0000000000000, 0x3CA0000000000001, 0x3CB0000000000000, 0xBCA0000000000000,
    0x3FE0000000000000, 0xBFE0000000000000, 0x3FDFFFFFFFFFFFFF, 0x3FF8000000000000,
    0xBFF8000000000000, 0x4004000000000000, 0xC004000000000000, 0x3FFFFFFFFFFFFFFF,
    0x4008000000000000, 0x400921FB54442D18, 0x433FFFFFFFFFFFFF, 0x4340000000000000,
    0x4340000000000001, 0xC340000000000000, 0x41DFFFFFFFC00000, 0x41E0000000000000,
    0xC1E0000000000000, 0xC1E0000000200000, 0x41EFFFFFFFE00000, 0x41F0000000000000,
    0x43DFFFFFFFFFFFFF, 0x43E0000000000000, 0xC3E0000000000000, 0xC3E0000000000001,
    0x43EFFFFFFFFFFFFF, 0x43F0000000000000, 0x4170000000000000, 0x4170000010000000,
    0x3FF0000010000000, 0x3FF0000030000000, 0x3FF0000010000001, 0x47EFFFFFE0000000,
    0x47EFFFFFF0000000, 0x47EFFFFFEFFFFFFF, 0x36A0000000000000, 0x3690000000000000,
    0x3690000000000001, 0x380FFFFFE0000000, 0x380FFFFFF0000000, 0x3810000000000000,
    0x3E80000000000000, 0x3E70000000000000, 0x0008000000000000, 0x3FE8000000000000,
};
// Shared by the four integer kinds and stored in full 64-bit width. 0x1000001 is 2^24 + 1, halfway
// between two floats, and rounds down to 2^24; 0x1000003 rounds up to 2^24 + 4, the even
// neighbour.
inline const std::vector<std::uint64_t> kSpecialIntegers = {
    0, 1, 2, 3, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF80000000,
    0xFFFFFFFF, 0x100000000, 0xFFFFFF, 0x1000000, 0x1000001, 0x1000003, 0x2000005, 0xFFFFFFFFFEFFFFFF,
    0x7FFFFFBF, 0x7FFFFFC0, 0x7FFFFF40, 0xFFFFFF7F, 0xFFFFFF80, 0x1FFFFFFFFFFFFF, 0x20000000000000,
    0x20000000000001, 0x20000000000003, 0x40000000000005, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000,
    0x8000000000000001, 0x7FFFFFFFFFFFFC00, 0x7FFFFFFFFFFFFDFF, 0x7FFFFFFFFFFFFE00, 0xFFFFFFFFFFFFF800,
    0xFFFFFFFFFFFFFBFF, 0xFFFFFFFFFFFFFC00, 0xFFFFFF7FFFFFFFFF, 0xFFFFFF8000000000, 0x123456789ABCDEF,
};
// clang-format on

inline const std::vector<std::uint64_t>& Specials(Kind k) {
  switch (k) {
    case Kind::F32: return kSpecial32;
    case Kind::F64: return kSpecial64;
    // The integer table is returned as stored, so for I32 and U32 the values still have to go
    // through Fit.
    default: return kSpecialIntegers;
  }
}

// An operand's bits masked to its kind (an I32 zero-extended like the probe's slots).
inline std::uint64_t Fit(Kind k, std::uint64_t v) {
  // 0xFFFFFFFF80000000 becomes 0x80000000 for an I32; the 64-bit kinds pass unchanged.
  return k == Kind::F32 || k == Kind::I32 || k == Kind::U32 ? v & 0xFFFFFFFF : v;
}

// A random finite normal value: random sign and fraction, exponent in [center - spread,
// center + spread] (clamped to the normal range).
inline std::uint64_t RandomNormal(Kind k, std::mt19937_64& rng, int center, int spread) {
  // Kinds other than F32 are laid out as a double, so callers must pass F32 or F64.
  const bool single = k == Kind::F32;
  // top is the largest biased exponent of a finite value; the next one, all ones, is kept for
  // infinities and NaNs.
  const int bias = single ? 127 : 1023, top = single ? 254 : 2046, fractionBits = single ? 23 : 52;
  // The remainder runs from 0 to 2 * spread and is cast to int before the subtraction, which would
  // otherwise wrap around as unsigned. For a float with center 0 and spread 30, e falls in 97 to
  // 157.
  int e = bias + center + static_cast<int>(rng() % (2 * spread + 1)) - spread;
  // A biased exponent of 0 would make a zero or a subnormal, and one above top an infinity or a
  // NaN.
  e = e < 1 ? 1 : e > top ? top : e;
  const std::uint64_t fraction = rng() & ((std::uint64_t{1} << fractionBits) - 1);
  const std::uint64_t sign = rng() & 1;
  // The three fields do not overlap, so OR puts them together: the sign on top, then the exponent,
  // then the fraction.
  return (sign << (single ? 31 : 63)) | (static_cast<std::uint64_t>(e) << fractionBits) | fraction;
}

// A random integer of a random width, so small and large magnitudes both come up.
inline std::uint64_t RandomInteger(Kind k, std::mt19937_64& rng) {
  // The width is 1 to 64, which keeps the shift below within 0 to 63; a shift by 64 would be
  // undefined. A width of 3 gives values from 0 to 7.
  const int width = 1 + static_cast<int>(rng() % 64);
  std::uint64_t v = rng() >> (64 - width);
  // Negates about half of the signed values by unsigned subtraction, which wraps without overflow.
  // The extra draw happens for signed kinds alone; adding or moving a draw changes all later
  // operands from the same seed.
  if ((k == Kind::I32 || k == Kind::I64) && (rng() & 1)) v = 0 - v;
  return Fit(k, v);
}

// A random operand pair of the kind: half random bit patterns, half random values (for two
// floats, the second near the first's exponent so sums cancel and round; for conversions to
// integers, magnitudes around the integer's range).
inline std::pair<std::uint64_t, std::uint64_t> RandomPair(const Operation& op, std::mt19937_64& rng) {
  const Kind k = op.in;
  // Raw patterns reach the NaNs, infinities and subnormals that RandomNormal leaves out. The
  // braces fix the order of the two draws, so a seed gives the same pair everywhere.
  if (rng() & 1) return {Fit(k, rng()), Fit(k, rng())};
  if (k != Kind::F32 && k != Kind::F64) return {RandomInteger(k, rng), RandomInteger(k, rng)};
  // Also true for comparisons and classifications, whose results are I32, so their operands come
  // from the integer-sized range too.
  const bool toInteger = op.out != Kind::F32 && op.out != Kind::F64;
  // Half of the other operations are centred on 0, the rest between -100 and 99. The subtraction
  // is unsigned and wraps, and the cast to int brings the negative value back: a remainder of 30
  // gives -70.
  const int center = toInteger ? 32 : static_cast<int>(rng() % 2 ? 0 : (rng() % 200) - 100);
  // Around 32, a spread of 34 covers exponents from -2 to 66, from fractions below 1 to values
  // past the 64-bit range.
  const int spread = toInteger ? 34 : 30;
  const std::uint64_t a = RandomNormal(k, rng, center, spread);
  // Reads the exponent back from the finished pattern, not from center, so it includes the random
  // offset and any clamping.
  const int e = static_cast<int>((a >> (k == Kind::F32 ? 23 : 52)) & (k == Kind::F32 ? 0xFF : 0x7FF)) -
                (k == Kind::F32 ? 127 : 1023);
  // Half of the pairs keep the exponents within 2 of each other, where subtraction cancels leading
  // bits; the rest go up to 30 apart, where a float operand can be so small that it affects just
  // the rounding of the sum.
  return {a, RandomNormal(k, rng, e, rng() % 2 ? 2 : 30)};
}

inline bool IsNan(Kind k, std::uint64_t v) {
  if (k == Kind::F32) return std::isnan(F(v));
  if (k == Kind::F64) return std::isnan(D(v));
  // Integer slots hold no NaN, whatever their bits are.
  return false;
}

// The one NaN the runtime makes in each format (the guide documents it).
inline constexpr std::uint64_t kDefaultNan32 = 0x7FC00000;
inline constexpr std::uint64_t kDefaultNan64 = 0x7FF8000000000000;

// Negation and fabs only flip or clear the sign bit, of a NaN too: their results are the host's
// own, payload and all.
inline bool SignOnly(const Operation& op) {
  const std::string name = op.name;
  return name.find("neg") != std::string::npos || name.rfind("fabs", 0) == 0;
}

// Whether the runtime's result matches the host's: bit for bit, and where the host's is a NaN
// (whose payload the host keeps from an operand) exactly the default NaN.
inline bool Matches(const Operation& op, std::uint64_t got, std::uint64_t expected) {
  if (!SignOnly(op) && IsNan(op.out, expected)) return got == (op.out == Kind::F32 ? kDefaultNan32 : kDefaultNan64);
  return got == expected;
}

// ---- Structured operands, as IEEE test suites build them -------------------------------------
//
// Random values almost never reach the corners of rounding: a round bit with exactly one bit
// set far below it, a carry through a run of ones, a result one ulp from a boundary. These do:
// significands that are runs of ones, pairs of single bits and runs of zeros in ones, each with
// its neighbours one below and one above; exponents at every boundary of the format and of the
// operation (zero and subnormal, the normal range's ends, one, the integer widths, the other
// format's range); and for two operands, exponents apart by every distance at which alignment
// shifts change what lands in the guard, round and sticky bits.

// Significands of the given width: every run of ones (bits lo to hi), every pair of single bits,
// the complement of every run, and the neighbours of the runs (one below, one above).
inline std::vector<std::uint64_t> StructuredSignificands(int bits) {
  const std::uint64_t all = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  std::vector<std::uint64_t> out = {0, all};
  for (int hi = 0; hi < bits; ++hi) {
    for (int lo = 0; lo <= hi; ++lo) {
      const std::uint64_t run = ((hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << hi) - 1)) >> lo << lo;
      out.push_back(run);
      out.push_back((run - 1) & all);
      out.push_back((run + 1) & all);
      out.push_back(~run & all);
      if (lo < hi) out.push_back((std::uint64_t{1} << hi) | (std::uint64_t{1} << lo));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The biased exponents where the format and the operation have boundaries.
inline std::vector<int> BoundaryExponents(const Operation& op) {
  const bool single = op.in == Kind::F32;
  const int bias = single ? 127 : 1023, top = single ? 255 : 2047;
  std::vector<int> offsets = {-2, -1, 0, 1, 2};  // around one
  const bool toInteger = op.out != Kind::F32 && op.out != Kind::F64;
  if (toInteger) {
    for (int width : {23, 31, 32, 52, 63, 64})
      for (int d : {-1, 0, 1}) offsets.push_back(width + d);
  } else if (op.out != op.in) {  // to the other format: its normal range's ends and its subnormals
    for (int e : {-151, -150, -149, -127, -126, -125, 126, 127, 128}) offsets.push_back(e);
  } else {
    for (int e : {-30, 29}) offsets.push_back(e);  // ordinary values, away from one
  }
  std::vector<int> out = {0, 1, 2, top - 2, top - 1, top};
  for (int d : offsets)
    if (bias + d > 0 && bias + d < top) out.push_back(bias + d);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

inline std::uint64_t Pack(Kind k, std::uint64_t sign, int exponent, std::uint64_t significand) {
  const int fractionBits = k == Kind::F32 ? 23 : 52;
  return (sign << (fractionBits + (k == Kind::F32 ? 8 : 11))) | (static_cast<std::uint64_t>(exponent) << fractionBits) |
         significand;
}

// Structured operand pairs for the operation: for one float operand every significand at every
// boundary exponent with either sign; for two, each structured value beside partners whose
// exponent lies every alignment distance away (and at the boundaries, for products and
// quotients), with significands and signs from the same tables; for integers, runs and pairs of
// bits, their neighbours and their negations.
inline std::vector<std::pair<std::uint64_t, std::uint64_t>> StructuredPairs(const Operation& op) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (op.in != Kind::F32 && op.in != Kind::F64) {
    const int bits = op.in == Kind::I32 || op.in == Kind::U32 ? 32 : 64;
    for (std::uint64_t v : StructuredSignificands(bits)) {
      out.push_back({Fit(op.in, v), 0});
      if (op.in == Kind::I32 || op.in == Kind::I64) out.push_back({Fit(op.in, 0 - v), 0});
    }
    return out;
  }
  const bool single = op.in == Kind::F32;
  const int precision = single ? 24 : 53;
  const std::vector<std::uint64_t> significands = StructuredSignificands(precision - 1);
  const std::vector<int> exponents = BoundaryExponents(op);
  const int top = single ? 255 : 2047;
  if (op.arity == 1) {
    for (int e : exponents)
      for (std::uint64_t m : significands)
        for (std::uint64_t sign : {0, 1}) out.push_back({Pack(op.in, sign, e, m), 0});
    return out;
  }
  std::vector<int> distances = {0, 1, 2, 3};
  for (int d : {precision - 2, precision - 1, precision, precision + 1, precision + 2, precision + 3})
    distances.push_back(d);
  for (int d : {31, 32, 33, 63, 64, 65}) distances.push_back(d);
  // Each value meets partners at every distance, in turn with each sign; the partners'
  // significands walk the table at a stride of their own, so that every pattern meets many.
  const std::size_t n = significands.size();
  std::size_t k = 0;
  for (int ea : {single ? 127 : 1023}) {
    for (std::size_t i = 0; i < n; ++i) {
      for (int d : distances) {
        const int eb = ea - d;
        if (eb <= 0) continue;
        const std::uint64_t a = Pack(op.in, k & 1, ea, significands[i]);
        const std::uint64_t b = Pack(op.in, (k >> 1) & 1, eb, significands[(i * 7919 + k * 104729) % n]);
        out.push_back(k % 3 == 0 ? std::make_pair(b, a) : std::make_pair(a, b));
        ++k;
      }
    }
  }
  // Both at boundary exponents: overflow and underflow of products and quotients, subnormals,
  // infinities and NaNs, against each other.
  const std::vector<int> edges = BoundaryExponents(op);
  std::vector<int> all = edges;
  for (int e : {1, 2, single ? 24 : 53, single ? 25 : 54, top / 2, top / 2 + 1, top - 25, top - 24})
    all.push_back(e);
  for (int ea : all)
    for (int eb : all)
      for (std::size_t j = 0; j < 24; ++j, ++k) {
        const std::uint64_t a = Pack(op.in, k & 1, ea, significands[(k * 31) % n]);
        const std::uint64_t b = Pack(op.in, (k >> 1) & 1, eb, significands[(k * 7919) % n]);
        out.push_back({a, b});
      }
  return out;
}

}  // namespace floatcases

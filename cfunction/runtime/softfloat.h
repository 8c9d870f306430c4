/*
 * softfloat.h - shared pieces of the IEEE 754 binary32 and binary64 helpers.
 *
 * The core has no FPU: GCC and clang call these helpers for every float and
 * double operation. A float travels in one integer register and a double in
 * an even/odd register pair, exactly as an unsigned int and an unsigned long
 * long do, so the helpers take and return the bit patterns as integers and
 * use no floating-point type at all.
 *
 * Every helper works the same way: special operands (NaN, infinity, zero)
 * are decided up front from the exponent field; the others are unpacked into
 * sign, exponent and significand with the hidden bit; the operation is done
 * on integers with the bits below the result's last place kept (the last of
 * them sticky: the OR of everything shifted out); and the result is rounded
 * once, to nearest with ties to even, and packed. Subnormals are taken and
 * produced. Any NaN operand and any invalid operation give the default quiet
 * NaN. There are no exception flags and no traps.
 *
 * Everything here is inline, so that each helper is one archive member that
 * calls nothing: a CFunction carries only the helpers it uses.
 */
#ifndef CFUNCTION_SOFTFLOAT_H
#define CFUNCTION_SOFTFLOAT_H

#include "runtime.h"

typedef unsigned int cf_uint32;
typedef int cf_int32;

#define CF_F32_SIGN 0x80000000u
#define CF_F32_INF 0x7F800000u
#define CF_F32_NAN 0x7FC00000u
#define CF_F32_BIAS 127

#define CF_F64_SIGN 0x8000000000000000ull
#define CF_F64_INF 0x7FF0000000000000ull
#define CF_F64_NAN 0x7FF8000000000000ull
#define CF_F64_FRACTION 0x000FFFFFFFFFFFFFull
#define CF_F64_HIDDEN 0x0010000000000000ull
#define CF_F64_BIAS 1023

/* The halves of a 64-bit value. */
CF_INLINE cf_uint32 cf_high(cf_uint64 a) { return (cf_uint32)(a >> 32); }
CF_INLINE cf_uint32 cf_low(cf_uint64 a) { return (cf_uint32)a; }
CF_INLINE cf_uint64 cf_join(cf_uint32 high, cf_uint32 low) { return ((cf_uint64)high << 32) | low; }

/* ---- 32-bit pieces ---------------------------------------------------- */

CF_INLINE int cf_f32_exponent(cf_uint32 a) { return (int)((a >> 23) & 0xFF); }
CF_INLINE cf_uint32 cf_f32_fraction(cf_uint32 a) { return a & 0x007FFFFF; }
CF_INLINE cf_uint32 cf_f32_magnitude(cf_uint32 a) { return a & 0x7FFFFFFF; }
CF_INLINE int cf_f32_is_nan(cf_uint32 a) { return cf_f32_magnitude(a) > CF_F32_INF; }

/* value >> count for 1 <= count, the bits shifted out ORed into bit 0. */
CF_INLINE cf_uint32 cf_shift_right_sticky32(cf_uint32 value, unsigned int count)
{
    if (count >= 32)
        return value != 0;
    return (value >> count) | ((value << (32 - count)) != 0);
}

/*
 * The significand of a finite non-zero float with its hidden bit at bit 23,
 * a subnormal's shifted up to it; *exponent becomes the biased exponent of
 * that form (1 - shift for a subnormal, so below 1).
 */
CF_INLINE cf_uint32 cf_f32_unpack(cf_uint32 a, int *exponent)
{
    int e = cf_f32_exponent(a);
    cf_uint32 m = cf_f32_fraction(a);
    if (e == 0) {
        int shift = __builtin_clz(m) - 8;
        *exponent = 1 - shift;
        return m << shift;
    }
    *exponent = e;
    return m | 0x00800000;
}

/*
 * Rounds and packs sign, biased exponent e and significand m, where m holds
 * the value m / 2^30 * 2^(e - 127) with its leading one at bit 30 and seven
 * bits below the result's last place (bit 0 sticky). Results below the normal
 * range become subnormal (or zero), results above it infinity.
 */
CF_INLINE cf_uint32 cf_f32_round_pack(cf_uint32 sign, int e, cf_uint32 m)
{
    if ((unsigned int)(e - 1) >= 0xFE) { /* e <= 0 or e >= 0xFF: the rare cases */
        if (e > 0)
            return sign | CF_F32_INF;
        m = cf_shift_right_sticky32(m, (unsigned int)(1 - e));
        e = 1;
    }
    /* Half an ulp less one, plus the last place's bit: a tie rounds up only from an odd value. */
    m = (m + 0x3F + ((m >> 7) & 1)) >> 7;
    /* The hidden bit, or a carry out of the fraction, adds one to the exponent field. */
    return sign | (((cf_uint32)(e - 1) << 23) + m);
}

/*
 * As cf_f32_round_pack for a result known to be normal before rounding (the
 * conversions from integers): 0 < e < 0xFF.
 */
CF_INLINE cf_uint32 cf_f32_round_pack_normal(cf_uint32 sign, int e, cf_uint32 m)
{
    m = (m + 0x3F + ((m >> 7) & 1)) >> 7;
    return sign | (((cf_uint32)(e - 1) << 23) + m);
}

/* ---- Cores shared by several helpers ---------------------------------- */

/* a + b in binary32. */
CF_INLINE cf_uint32 cf_f32_add(cf_uint32 a, cf_uint32 b)
{
    cf_uint32 ma, mb, m;
    int ea, eb, d;
    if (cf_f32_magnitude(a) < cf_f32_magnitude(b)) { /* a is the larger in magnitude */
        cf_uint32 t = a;
        a = b;
        b = t;
    }
    ea = cf_f32_exponent(a);
    eb = cf_f32_exponent(b);
    /* Significands with the hidden bit at bit 29, six bits below the last place. */
    ma = ((a << 8) | 0x80000000) >> 2;
    mb = ((b << 8) | 0x80000000) >> 2;
    if ((unsigned int)(ea - 24) < 254 - 24 && eb != 0) {
        /*
         * Both normal, and the sum normal too: at most one carry (ea + 1 <= 254),
         * at most 23 places cancelled (ea - 23 >= 1). The common case, without
         * the range checks of the rounding.
         */
        d = ea - eb;
        if (d != 0)
            mb = cf_shift_right_sticky32(mb, (unsigned int)d);
        if ((cf_int32)(a ^ b) < 0) {
            m = ma - mb;
            if (m == 0)
                return 0;
        } else {
            m = ma + mb;
        }
        d = __builtin_clz(m) - 1;
        return cf_f32_round_pack_normal(a & CF_F32_SIGN, ea + 1 - d, m << d);
    }
    if (ea == 0xFF) {
        /* NaN, or infinity: inf - inf is invalid, any other sum is a. */
        if (cf_f32_fraction(a) != 0 || (eb == 0xFF && a != b))
            return CF_F32_NAN;
        return a;
    }
    if (eb == 0) { /* b is zero or subnormal (and so is a when it is subnormal) */
        if (cf_f32_magnitude(b) == 0) /* x + 0 is x; 0 + 0 is -0 only when both are */
            return cf_f32_magnitude(a) == 0 ? a & b : a;
        mb ^= 0x20000000; /* no hidden bit, and the exponent of the smallest normal */
        eb = 1;
        if (ea == 0) {
            ma ^= 0x20000000;
            ea = 1;
        }
    }
    d = ea - eb;
    if (d != 0)
        mb = cf_shift_right_sticky32(mb, (unsigned int)d);
    if ((cf_int32)(a ^ b) < 0) {
        m = ma - mb;
        if (m == 0) /* x - x is +0 */
            return 0;
    } else {
        m = ma + mb;
    }
    /* m / 2^29 * 2^(ea - 127), so m / 2^30 * 2^(ea + 1 - 127): put the leading one at bit 30. */
    d = __builtin_clz(m) - 1;
    return cf_f32_round_pack(a & CF_F32_SIGN, ea + 1 - d, m << d);
}

/* 0 when a == b (-0 and +0 are equal), 1 when not or when either is a NaN. */
CF_INLINE int cf_f32_unequal(cf_uint32 a, cf_uint32 b)
{
    if (a == b) /* the same bits: equal unless a NaN */
        return (a << 1) > (CF_F32_INF << 1);
    return ((a | b) << 1) != 0; /* different bits: unequal unless -0 and +0 */
}

/*
 * The order of a and b: -1, 0 or 1, or unordered when either is a NaN.
 * -0 and +0 are equal.
 */
CF_INLINE int cf_f32_compare(cf_uint32 a, cf_uint32 b, int unordered)
{
    if ((a << 1) > (CF_F32_INF << 1) || (b << 1) > (CF_F32_INF << 1))
        return unordered;
    if ((cf_int32)(a & b) < 0) { /* both negative: the larger pattern is the smaller value */
        cf_uint32 t = a;
        a = b;
        b = t;
    }
    if (((a | b) << 1) == 0) /* -0 and +0 */
        return 0;
    /* Otherwise the patterns order as signed integers: a negative one is below a positive one. */
    return ((cf_int32)a > (cf_int32)b) - ((cf_int32)a < (cf_int32)b);
}

/* A 32-bit magnitude as binary32 with the given sign. */
CF_INLINE cf_uint32 cf_f32_from_u32(cf_uint32 sign, cf_uint32 u)
{
    int shift;
    if (u == 0)
        return sign;
    shift = __builtin_clz(u) - 1; /* to put the leading one at bit 30 */
    if (shift < 0)
        return cf_f32_round_pack_normal(sign, CF_F32_BIAS + 31, (u >> 1) | (u & 1));
    return cf_f32_round_pack_normal(sign, CF_F32_BIAS + 30 - shift, u << shift);
}

/* A 64-bit magnitude as binary32 with the given sign. */
CF_INLINE cf_uint32 cf_f32_from_u64(cf_uint32 sign, cf_uint64 u)
{
    cf_uint32 high = cf_high(u);
    cf_uint32 low = cf_low(u);
    cf_uint32 m;
    int shift;
    if (high == 0)
        return cf_f32_from_u32(sign, low);
    /* The leading one to bit 62: the high word is the significand, the low word sticky. */
    shift = __builtin_clz(high) - 1;
    if (shift > 0) {
        m = (high << shift) | (low >> (32 - shift));
        low <<= shift;
    } else if (shift < 0) {
        m = high >> 1;
        low |= high & 1;
    } else {
        m = high;
    }
    return cf_f32_round_pack_normal(sign, CF_F32_BIAS + 62 - shift, m | (low != 0));
}

/*
 * The integer part of a (truncated toward zero) as a magnitude of at most
 * bits bits, for the conversions to integers. *saturated is set when the
 * magnitude needs more (and for infinities); a NaN gives 0.
 */
CF_INLINE cf_uint64 cf_f32_integer_part(cf_uint32 a, int bits, int *saturated)
{
    int e = cf_f32_exponent(a);
    cf_uint32 m = cf_f32_fraction(a) | 0x00800000;
    *saturated = 0;
    if (e < CF_F32_BIAS) /* |a| < 1, zeros and subnormals included */
        return 0;
    if (e - CF_F32_BIAS >= bits) {
        *saturated = !cf_f32_is_nan(a);
        return 0;
    }
    if (e < CF_F32_BIAS + 23)
        return m >> (CF_F32_BIAS + 23 - e);
    e -= CF_F32_BIAS + 23; /* a left shift by 0 to 40: a multiplication, or a word's move */
    if (e < 32)
        return (cf_uint64)m * (1u << e);
    return cf_join(m << (e - 32), 0);
}


/*
 * floor(sqrt(top)) for top in [2^30, 2^32), by Newton's method from a linear
 * first guess: sqrt(x) for x = top / 2^32 in [1/4, 1) is within 2.1% of
 * 0.3542 + 2x/3, and three steps take that below one unit.
 */
CF_INLINE cf_uint32 cf_sqrt_top(cf_uint32 top)
{
    cf_uint32 y = 23212 + (((top >> 16) * 43691) >> 16);
    y = (y + top / y) >> 1;
    y = (y + top / y) >> 1;
    y = (y + top / y) >> 1;
    return y - ((cf_uint64)y * y > top); /* Newton ends at the floor or one above */
}


/*
 * a rounded to an integral value in binary32, for floorf, ceilf, truncf and
 * roundf: up is 1 to round away from zero when any fraction bit is set
 * (floor of a negative, ceil of a positive), half is 1 to round halves away
 * from zero (round), both 0 to truncate. Integral values and infinities are
 * returned as they are, a NaN as the default NaN, a zero keeps its sign.
 */
CF_INLINE cf_uint32 cf_f32_integral(cf_uint32 a, int up, int half)
{
    int e = cf_f32_exponent(a);
    cf_uint32 fraction;
    if (e >= CF_F32_BIAS + 23)
        return cf_f32_is_nan(a) ? CF_F32_NAN : a;
    if (e < CF_F32_BIAS) { /* |a| < 1: 0 or 1 with a's sign */
        cf_uint32 one = (up && cf_f32_magnitude(a) != 0) || (half && e == CF_F32_BIAS - 1);
        return (a & CF_F32_SIGN) | (one ? 0x3F800000u : 0);
    }
    fraction = 0x007FFFFFu >> (e - CF_F32_BIAS); /* the bits below the units place */
    if (half)
        a += (fraction + 1) >> 1;
    else if (up)
        a += fraction; /* a carry out of the fraction raises the exponent, as it should */
    return a & ~fraction;
}

/* ---- 64-bit pieces ---------------------------------------------------- */


CF_INLINE int cf_f64_exponent(cf_uint64 a) { return (int)((cf_high(a) >> 20) & 0x7FF); }
CF_INLINE cf_uint64 cf_f64_magnitude(cf_uint64 a) { return a & ~CF_F64_SIGN; }
/* The high word doubled, a non-zero low word in its bit 0: above 0xFFE00000 for a NaN. */
CF_INLINE int cf_f64_is_nan(cf_uint64 a) { return ((cf_high(a) << 1) | (cf_low(a) != 0)) > 0xFFE00000u; }
CF_INLINE cf_uint64 cf_f64_sign(cf_uint64 a) { return a & CF_F64_SIGN; }

/* Leading zeros of a 64-bit value that is not zero. */
CF_INLINE int cf_clz64(cf_uint64 a)
{
    cf_uint32 high = cf_high(a);
    return high ? __builtin_clz(high) : 32 + __builtin_clz(cf_low(a));
}

/* value >> count for 0 <= count < 64, without calling a helper. */
CF_INLINE cf_uint64 cf_shift_right(cf_uint64 value, unsigned int count)
{
    cf_uint32 high = cf_high(value);
    cf_uint32 low = cf_low(value);
    if (count == 0)
        return value;
    if (count >= 32)
        return high >> (count - 32);
    return cf_join(high >> count, (low >> count) | (high << (32 - count)));
}

/* value >> count for 1 <= count, the bits shifted out ORed into bit 0. */
CF_INLINE cf_uint64 cf_shift_right_sticky64(cf_uint64 value, unsigned int count)
{
    cf_uint32 high = cf_high(value);
    cf_uint32 low = cf_low(value);
    if (count < 32) /* the low word's bits below the shift are the ones lost */
        return cf_join(high >> count, (low >> count) | (high << (32 - count)) | ((low << (32 - count)) != 0));
    if (count < 64) {
        cf_uint32 lost = count == 32 ? low : low | (high << (64 - count));
        return (high >> (count - 32)) | (lost != 0);
    }
    return value != 0;
}

/* As cf_f32_unpack: the significand with its hidden bit at bit 52. */
CF_INLINE cf_uint64 cf_f64_unpack(cf_uint64 a, int *exponent)
{
    int e = cf_f64_exponent(a);
    cf_uint64 m = a & CF_F64_FRACTION;
    if (e == 0) {
        int shift = cf_clz64(m) - 11;
        *exponent = 1 - shift;
        return cf_shift_left(m, (unsigned int)shift);
    }
    *exponent = e;
    return m | CF_F64_HIDDEN;
}

/*
 * Rounds and packs sign, biased exponent e and significand m, where m holds
 * m / 2^62 * 2^(e - 1023) with its leading one at bit 62 and ten bits below
 * the result's last place (bit 0 sticky).
 */
CF_INLINE cf_uint64 cf_f64_round_pack(cf_uint64 sign, int e, cf_uint64 m)
{
    if ((unsigned int)(e - 1) >= 0x7FE) {
        if (e > 0)
            return sign | CF_F64_INF;
        m = cf_shift_right_sticky64(m, (unsigned int)(1 - e));
        e = 1;
    }
    m = (m + 0x1FF + ((cf_low(m) >> 10) & 1)) >> 10;
    return sign | (((cf_uint64)(cf_uint32)(e - 1) << 52) + m);
}

/* As cf_f64_round_pack for a result known to be normal before rounding: 0 < e < 0x7FF. */
CF_INLINE cf_uint64 cf_f64_round_pack_normal(cf_uint64 sign, int e, cf_uint64 m)
{
    cf_uint32 high, low;
    m += 0x1FF + ((cf_low(m) >> 10) & 1);
    high = cf_high(m);
    low = cf_low(m);
    /* m >> 10, and the exponent added to the high word alone (the low word gains nothing). */
    return cf_join(((high >> 10) + ((cf_uint32)(e - 1) << 20)) | cf_high(sign), (low >> 10) | (high << 22));
}


/* a + b in binary64. */
CF_INLINE cf_uint64 cf_f64_add(cf_uint64 a, cf_uint64 b)
{
    cf_uint64 ma, mb, m;
    int ea, eb, d;
    if (cf_f64_magnitude(a) < cf_f64_magnitude(b)) { /* a is the larger in magnitude */
        cf_uint64 t = a;
        a = b;
        b = t;
    }
    ea = cf_f64_exponent(a);
    eb = cf_f64_exponent(b);
    if ((unsigned int)(ea - 53) < 0x7FE - 53 && eb != 0) {
        /* Both normal and the sum normal (as in cf_f32_add): hidden bit at bit 61. */
        ma = ((a << 11) | CF_F64_SIGN) >> 2;
        mb = ((b << 11) | CF_F64_SIGN) >> 2;
        d = ea - eb;
        if (d != 0)
            mb = cf_shift_right_sticky64(mb, (unsigned int)d);
        if ((cf_int32)(cf_high(a) ^ cf_high(b)) >= 0) {
            /* A sum: the leading one at bit 61, or at 62 after a carry. */
            m = ma + mb;
            if ((cf_int32)cf_high(m) >= 0x40000000)
                return cf_f64_round_pack_normal(cf_f64_sign(a), ea + 1, m);
            return cf_f64_round_pack_normal(cf_f64_sign(a), ea, m << 1);
        }
        m = ma - mb;
        if (m == 0)
            return 0;
        d = cf_clz64(m) - 1;
        return cf_f64_round_pack_normal(cf_f64_sign(a), ea + 1 - d, cf_shift_left(m, (unsigned int)d));
    }
    if (ea == 0x7FF) {
        if ((a & CF_F64_FRACTION) != 0 || (eb == 0x7FF && a != b))
            return CF_F64_NAN;
        return a;
    }
    if (cf_f64_magnitude(b) == 0)
        return cf_f64_magnitude(a) == 0 ? a & b : a;
    /* Hidden bit at bit 61, nine bits below the last place; a subnormal counts as exponent 1. */
    ma = ((a & CF_F64_FRACTION) | (ea != 0 ? CF_F64_HIDDEN : 0)) << 9;
    mb = ((b & CF_F64_FRACTION) | (eb != 0 ? CF_F64_HIDDEN : 0)) << 9;
    ea += ea == 0;
    eb += eb == 0;
    d = ea - eb;
    if (d != 0)
        mb = cf_shift_right_sticky64(mb, (unsigned int)d);
    if ((cf_int32)(cf_high(a) ^ cf_high(b)) < 0) {
        m = ma - mb;
        if (m == 0)
            return 0;
    } else {
        m = ma + mb;
    }
    d = cf_clz64(m) - 1;
    return cf_f64_round_pack(cf_f64_sign(a), ea + 1 - d, cf_shift_left(m, (unsigned int)d));
}

/* 0 when a == b (-0 and +0 are equal), 1 when not or when either is a NaN. */
CF_INLINE int cf_f64_unequal(cf_uint64 a, cf_uint64 b)
{
    if (a == b)
        return cf_f64_is_nan(a);
    return ((a | b) << 1) != 0;
}

/* The order of a and b: -1, 0 or 1, or unordered when either is a NaN. */
CF_INLINE int cf_f64_compare(cf_uint64 a, cf_uint64 b, int unordered)
{
    cf_int64 ka, kb;
    if (cf_f64_is_nan(a) || cf_f64_is_nan(b))
        return unordered;
    ka = (cf_int64)a < 0 ? -(cf_int64)cf_f64_magnitude(a) : (cf_int64)a;
    kb = (cf_int64)b < 0 ? -(cf_int64)cf_f64_magnitude(b) : (cf_int64)b;
    return (ka > kb) - (ka < kb);
}

/* A 64-bit magnitude as binary64 with the given sign. */
CF_INLINE cf_uint64 cf_f64_from_u64(cf_uint64 sign, cf_uint64 u)
{
    int shift;
    if (u == 0)
        return sign;
    shift = cf_clz64(u) - 1; /* to put the leading one at bit 62 */
    if (shift < 0)
        return cf_f64_round_pack_normal(sign, CF_F64_BIAS + 63, (u >> 1) | (u & 1));
    return cf_f64_round_pack_normal(sign, CF_F64_BIAS + 62 - shift, cf_shift_left(u, (unsigned int)shift));
}

/* A 32-bit magnitude as binary64 with the given sign: always exact. */
CF_INLINE cf_uint64 cf_f64_from_u32(cf_uint32 sign, cf_uint32 u)
{
    int shift;
    if (u == 0)
        return cf_join(sign, 0);
    shift = __builtin_clz(u) + 21; /* leading one at bit 52 */
    return (cf_join(sign, 0) | ((cf_uint64)(CF_F64_BIAS + 52 - shift - 1) << 52)) + cf_shift_left(u, (unsigned int)shift);
}

/* As cf_f32_integer_part, for binary64. */
CF_INLINE cf_uint64 cf_f64_integer_part(cf_uint64 a, int bits, int *saturated)
{
    int e = cf_f64_exponent(a);
    cf_uint64 m = (a & CF_F64_FRACTION) | CF_F64_HIDDEN;
    *saturated = 0;
    if (e < CF_F64_BIAS)
        return 0;
    if (e - CF_F64_BIAS >= bits) {
        *saturated = !cf_f64_is_nan(a);
        return 0;
    }
    if (e < CF_F64_BIAS + 52)
        return cf_shift_right(m, (unsigned int)(CF_F64_BIAS + 52 - e));
    return cf_shift_left(m, (unsigned int)(e - CF_F64_BIAS - 52));
}


/* As cf_f32_integral, for binary64. */
CF_INLINE cf_uint64 cf_f64_integral(cf_uint64 a, int up, int half)
{
    int e = cf_f64_exponent(a);
    cf_uint64 fraction;
    if (e >= CF_F64_BIAS + 52)
        return cf_f64_is_nan(a) ? CF_F64_NAN : a;
    if (e < CF_F64_BIAS) {
        cf_uint32 one = (up && cf_f64_magnitude(a) != 0) || (half && e == CF_F64_BIAS - 1);
        return cf_f64_sign(a) | (one ? 0x3FF0000000000000ull : 0);
    }
    fraction = cf_shift_right(CF_F64_FRACTION, (unsigned int)(e - CF_F64_BIAS));
    if (half)
        a += (fraction + 1) >> 1;
    else if (up)
        a += fraction;
    return a & ~fraction;
}

#endif /* CFUNCTION_SOFTFLOAT_H */

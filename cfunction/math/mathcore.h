/*
 * mathcore.h - the integer arithmetic under the functions of math.h.
 *
 * The functions do not compute in soft-float operations: each unpacks its
 * operand, reduces it exactly in fixed point, evaluates a polynomial on
 * 64-bit fixed-point words (a 32 x 32 multiply is one instruction, a
 * soft-float multiply a hundred) and rounds once at the end with the
 * helpers' own cf_f64_round_pack. The pieces here are inline, so that each
 * function is one archive member; what several functions share (the
 * reduction by pi/2, the logarithm and exponential cores) is a member of its
 * own, called like a helper.
 *
 * Formats: a fixed-point word "Qn" holds value * 2^n. An unnormalised
 * 128-bit value (cf_wide) is two 64-bit words, two's complement. A cf_xf is
 * a positive value m * 2^(e - 63) with bit 63 of m set: a 64-bit
 * significand with its exponent, for values whose size is not known ahead.
 *
 * The code is portable C on integers: the host builds it too, and the tests
 * compare it there with a correctly rounded reference.
 */
#ifndef CFUNCTION_MATHCORE_H
#define CFUNCTION_MATHCORE_H

#include "../runtime/softfloat.h"

/*
 * A table of 32-bit words kept in the code (cfunction.h's idiom) on the chip,
 * an ordinary constant array on the host. The values are plain hexadecimal
 * numbers, which C and the assembler read alike.
 */
#ifdef __mips__
#include "../cfunction.h"
#define CF_MATH_TABLE(name, ...) CFUNCTION_WORDS(name, __VA_ARGS__)
#else
#define CF_MATH_TABLE(name, ...)                                   \
    const unsigned int *name(void);                                \
    const unsigned int *name(void)                                 \
    {                                                              \
        static const unsigned int name##_words[] = {__VA_ARGS__};  \
        return name##_words;                                       \
    }
#endif

/* The 64-bit entry i of a word table (low word first). */
CF_INLINE cf_uint64 cf_table64(const unsigned int *t, int i) { return cf_join(t[2 * i + 1], t[2 * i]); }

typedef struct {
    cf_uint64 m;
    int e;
} cf_xf;

typedef struct {
    cf_uint64 hi;
    cf_uint64 lo;
} cf_wide;

/* floor(a * b / 2^64) for unsigned a and b, exactly. */
CF_INLINE cf_uint64 cf_mulhi(cf_uint64 a, cf_uint64 b)
{
    cf_uint32 a1 = cf_high(a), a0 = cf_low(a), b1 = cf_high(b), b0 = cf_low(b);
    cf_uint64 cross0 = (cf_uint64)a0 * b1;
    cf_uint64 cross1 = (cf_uint64)a1 * b0;
    cf_uint64 mid = (((cf_uint64)a0 * b0) >> 32) + cf_low(cross0) + cf_low(cross1);
    return (cf_uint64)a1 * b1 + (cross0 >> 32) + (cross1 >> 32) + (mid >> 32);
}

/* a * b / 2^64 within 2 units below the exact floor: the low product left out. */
CF_INLINE cf_uint64 cf_mulhi_fast(cf_uint64 a, cf_uint64 b)
{
    cf_uint32 a1 = cf_high(a), a0 = cf_low(a), b1 = cf_high(b), b0 = cf_low(b);
    return (cf_uint64)a1 * b1 + (((cf_uint64)a0 * b1) >> 32) + (((cf_uint64)a1 * b0) >> 32);
}

/* floor(a * b / 2^64) for signed a and unsigned b, and for both signed. */
CF_INLINE cf_int64 cf_mulhi_su(cf_int64 a, cf_uint64 b)
{
    cf_uint64 p = cf_mulhi_fast((cf_uint64)a, b);
    return (cf_int64)(a < 0 ? p - b : p);
}

CF_INLINE cf_int64 cf_mulhi_ss(cf_int64 a, cf_int64 b)
{
    cf_uint64 p = cf_mulhi_fast((cf_uint64)a, (cf_uint64)b);
    if (a < 0)
        p -= (cf_uint64)b;
    if (b < 0)
        p -= (cf_uint64)a;
    return (cf_int64)p;
}

/* v * 2^count for a signed v, without the overflow of a signed shift. */
CF_INLINE cf_int64 cf_shl(cf_int64 v, unsigned int count) { return (cf_int64)((cf_uint64)v << count); }

/*
 * Horner's scheme on Q63 coefficients c[0..n-1] (c[0] the constant term) at
 * a point z given as Q(63 + shift), 1 <= shift: each step is c[i] + p * z
 * in Q63.
 */
CF_INLINE cf_int64 cf_horner(const unsigned int *c, int n, cf_int64 z, int shift)
{
    cf_int64 p = (cf_int64)cf_table64(c, n - 1);
    int i;
    for (i = n - 2; i >= 0; --i)
        p = (cf_int64)cf_table64(c, i) + (cf_mulhi_ss(p, z) >> (shift - 1));
    return p;
}

/* As cf_horner at a point z in [0, 1) given as unsigned Q64. */
CF_INLINE cf_int64 cf_horner_u(const unsigned int *c, int n, cf_uint64 z)
{
    cf_int64 p = (cf_int64)cf_table64(c, n - 1);
    int i;
    for (i = n - 2; i >= 0; --i)
        p = (cf_int64)cf_table64(c, i) + cf_mulhi_su(p, z);
    return p;
}

/* ---- 128-bit values -------------------------------------------------- */

CF_INLINE cf_wide cf_wide_add(cf_wide a, cf_wide b)
{
    cf_wide r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo);
    return r;
}

CF_INLINE cf_wide cf_wide_neg(cf_wide a)
{
    cf_wide r;
    r.lo = 0 - a.lo;
    r.hi = ~a.hi + (a.lo == 0);
    return r;
}

CF_INLINE int cf_wide_negative(cf_wide a) { return (cf_int64)a.hi < 0; }

/* The 128-bit value a shifted left by 0 <= count < 128. */
CF_INLINE cf_wide cf_wide_shl(cf_wide a, unsigned int count)
{
    cf_wide r;
    if (count >= 64) {
        r.hi = cf_shift_left(a.lo, count - 64);
        r.lo = 0;
    } else if (count != 0) {
        r.hi = cf_shift_left(a.hi, count) | cf_shift_right(a.lo, 64 - count);
        r.lo = cf_shift_left(a.lo, count);
    } else {
        r = a;
    }
    return r;
}

/* The 128-bit value a shifted right logically by 0 <= count; past 127 it is 0. */
CF_INLINE cf_wide cf_wide_shr(cf_wide a, unsigned int count)
{
    cf_wide r;
    if (count >= 128) {
        r.hi = r.lo = 0;
    } else if (count >= 64) {
        r.lo = cf_shift_right(a.hi, count - 64);
        r.hi = 0;
    } else if (count != 0) {
        r.lo = cf_shift_right(a.lo, count) | cf_shift_left(a.hi, 64 - count);
        r.hi = cf_shift_right(a.hi, count);
    } else {
        r = a;
    }
    return r;
}

/* A signed 64-bit value times 2^shift (0 <= shift < 128) as a 128-bit value. */
CF_INLINE cf_wide cf_wide_from(cf_int64 v, unsigned int shift)
{
    cf_wide r;
    cf_uint64 u = (cf_uint64)v;
    cf_uint64 fill = v < 0 ? ~(cf_uint64)0 : 0;
    if (shift == 0) {
        r.hi = fill;
        r.lo = u;
    } else if (shift < 64) {
        r.hi = cf_shift_left(fill, shift) | cf_shift_right(u, 64 - shift);
        r.lo = cf_shift_left(u, shift);
    } else {
        r.hi = cf_shift_left(u, shift - 64);
        r.lo = 0;
    }
    return r;
}

/* w * k for a 128-bit w given as four words (low first) and k < 2^32: the low 128 bits. */
CF_INLINE cf_wide cf_wide_times(cf_uint32 w0, cf_uint32 w1, cf_uint32 w2, cf_uint32 w3, cf_uint32 k)
{
    cf_wide r;
    cf_uint64 p0 = (cf_uint64)w0 * k;
    cf_uint64 p1 = (cf_uint64)w1 * k + (p0 >> 32);
    cf_uint64 p2 = (cf_uint64)w2 * k + (p1 >> 32);
    cf_uint64 p3 = (cf_uint64)w3 * k + (p2 >> 32);
    r.lo = cf_join(cf_low(p1), cf_low(p0));
    r.hi = cf_join(cf_low(p3), cf_low(p2));
    return r;
}

/* As cf_wide_times for a signed k, |k| < 2^31. */
CF_INLINE cf_wide cf_wide_times_signed(cf_uint32 w0, cf_uint32 w1, cf_uint32 w2, cf_uint32 w3, cf_int32 k)
{
    cf_wide r = cf_wide_times(w0, w1, w2, w3, (cf_uint32)(k < 0 ? -k : k));
    return k < 0 ? cf_wide_neg(r) : r;
}

/*
 * The unsigned 128-bit value a * 2^-scale as a cf_xf: its top 64 significant
 * bits, the bits below ORed into bit 0. Zero gives m = 0.
 */
CF_INLINE cf_xf cf_wide_normalize(cf_wide a, int scale)
{
    cf_xf r;
    unsigned int shift;
    int top = 127;
    if (a.hi == 0) {
        if (a.lo == 0) {
            r.m = 0;
            r.e = 0;
            return r;
        }
        a.hi = a.lo;
        a.lo = 0;
        top = 63;
    }
    shift = (unsigned int)cf_clz64(a.hi);
    r.m = cf_shift_left(a.hi, shift) | (shift ? cf_shift_right(a.lo, 64 - shift) : 0);
    r.m |= cf_shift_left(a.lo, shift) != 0;
    r.e = top - (int)shift - scale;
    return r;
}

/*
 * The shared cores (each an archive member of its own).
 *
 * cf_log_core: log(a) for a positive finite binary64 a, as sum * 2^-scale
 * (the result); scale is 116 except near 1, where it grows to keep the
 * relative precision. Error below 2^-72 relative.
 */
int cf_log_core(cf_uint64 a, cf_wide *sum);
/*
 * cf_exp_core: e^t for t given as Q116 with |t| < 2^10, within 2^-62
 * relative.
 */
cf_xf cf_exp_core(cf_wide t);
/*
 * cf_reduce_pio2: a = n * pi/2 + r for a finite a >= pi/4 (a magnitude):
 * returns n mod 4, plus 4 when r is negative, and |r| in *r.
 */
int cf_reduce_pio2(cf_uint64 a, cf_xf *r);
/*
 * cf_atan_core: sign * (quarters * pi/2 - atan(a / b)) when subtract is set,
 * sign * (quarters * pi/2 + atan(a / b)) when not, rounded to binary64, for
 * 0 < a <= b and quarters 0, 1 or 2.
 */
cf_uint64 cf_atan_core(cf_xf a, cf_xf b, int quarters, int subtract, cf_uint64 sign);
/*
 * cf_pow_core: x^y for binary64 x and y. Returns 1 with the result in *bits
 * when it is exact (a special case: zeros, infinities, one, NaN); returns 0
 * with the result's sign in *bits and its magnitude in *value otherwise.
 */
int cf_pow_core(cf_uint64 x, cf_uint64 y, cf_xf *value, cf_uint64 *bits);
/*
 * cf_pow_special: C's special cases of x^y (1 returned, the result in
 * *bits), the exact powers (2 returned, the sign in *bits, the magnitude in
 * *value), or the sign alone for the others (0 returned).
 */
int cf_pow_special(cf_uint64 x, cf_uint64 y, cf_xf *value, cf_uint64 *bits);
/*
 * cf_hyperbolic_core: sinh(a) and cosh(a) for a finite binary64 magnitude
 * 2^-27 <= a < 1024 (either pointer may be null), within 2^-61.
 */
void cf_hyperbolic_core(cf_uint64 a, cf_xf *sine, cf_xf *cosine);
/*
 * cf_inverse_sinef: asinf(a) (acos 0) or acosf(a) (acos 1) for a binary32
 * magnitude 2^-12 <= a < 1, the sign of a in negative.
 */
cf_uint32 cf_inverse_sinef(cf_uint32 a, int acos, int negative);
/* The bits of 2/pi, 32 to a word, for the reductions. */
const unsigned int *cf_two_over_pi(void);
/* cf_reduce_pio2f and cf_sincosf_core: as the two above, for binary32 arguments and results. */
int cf_reduce_pio2f(cf_uint32 a, cf_xf *r);
void cf_sincosf_core(cf_xf r, cf_xf *sine, cf_xf *cosine);
/* cf_atanf_core: as cf_atan_core for binary32. */
cf_uint32 cf_atanf_core(cf_uint32 a, cf_uint32 b, int quarters, int subtract, cf_uint32 sign);
/* cf_sincos_core: sin(r) and cos(r) for 0 < r <= pi/4, either pointer may be null. */
void cf_sincos_core(cf_xf r, cf_xf *sine, cf_xf *cosine);

/* ---- cf_xf ----------------------------------------------------------- */

CF_INLINE cf_xf cf_xf_mul(cf_xf a, cf_xf b)
{
    cf_xf r;
    r.m = cf_mulhi_fast(a.m, b.m);
    r.e = a.e + b.e + 1;
    if ((cf_int64)r.m >= 0) {
        r.m <<= 1;
        r.e -= 1;
    }
    return r;
}

/* A positive significand m (not zero) with m * 2^(e - 63) as its value, normalised. */
CF_INLINE cf_xf cf_xf_make(cf_uint64 m, int e)
{
    cf_xf r;
    int shift = cf_clz64(m);
    r.m = cf_shift_left(m, (unsigned int)shift);
    r.e = e - shift;
    return r;
}

/* a + b for positive a and b (either may be zero, m = 0). */
CF_INLINE cf_xf cf_xf_add(cf_xf a, cf_xf b)
{
    cf_uint64 m;
    int d;
    if (b.m == 0)
        return a;
    if (a.m == 0)
        return b;
    if (b.e > a.e) {
        cf_xf t = a;
        a = b;
        b = t;
    }
    d = a.e - b.e;
    m = a.m + (d >= 64 ? 0 : cf_shift_right(b.m, (unsigned int)d));
    if (m < a.m) { /* a carry out of bit 63 */
        a.m = (m >> 1) | ((cf_uint64)1 << 63);
        a.e += 1;
        return a;
    }
    a.m = m;
    return a;
}

/* a - b for a > b > 0. */
CF_INLINE cf_xf cf_xf_sub(cf_xf a, cf_xf b)
{
    int d = a.e - b.e;
    return cf_xf_make(a.m - (d >= 64 ? 0 : cf_shift_right(b.m, (unsigned int)d)), a.e);
}

/*
 * 2^127 / d for d with bit 63 set, as Q63 of 1 / (d / 2^64) less at most a
 * few units: a 16-bit first guess by divu and two Newton steps.
 */
CF_INLINE cf_uint64 cf_reciprocal(cf_uint64 d)
{
    cf_uint32 top = (cf_uint32)(d >> 48);                     /* in [2^15, 2^16) */
    cf_uint64 y = (cf_uint64)(0xFFFFFFFFu / (top + 1)) << 47; /* Q63, a little low */
    int step;
    for (step = 0; step < 2; ++step) {
        /* e = 1 - D * y, small and positive as y stays low; y += y * e. */
        cf_uint64 dy = cf_mulhi_fast(d, y);   /* Q63 of D * y */
        cf_uint64 e = ((cf_uint64)1 << 63) - dy; /* Q63 */
        y += cf_mulhi_fast(y, e) << 1;
    }
    return y;
}

/* a^2 exactly, for a of at most 64 bits, as a 128-bit value. */
CF_INLINE cf_wide cf_wide_square(cf_uint64 a)
{
    cf_wide r;
    cf_uint32 a1 = cf_high(a), a0 = cf_low(a);
    cf_uint64 low = (cf_uint64)a0 * a0, cross = (cf_uint64)a0 * a1;
    cf_uint64 mid = (low >> 32) + (cf_uint64)cf_low(cross) * 2;
    r.lo = cf_join(cf_low(mid), cf_low(low));
    r.hi = (cf_uint64)a1 * a1 + (cross >> 32) * 2 + (mid >> 32);
    return r;
}

/*
 * The square root of a positive a, within 2^-63: 1/sqrt by Newton's method
 * from a 16-bit root (cf_sqrt_top), the root a * y, and one correction by
 * its exact residual a - r^2.
 */
CF_INLINE cf_xf cf_xf_sqrt(cf_xf a)
{
    cf_xf result;
    int odd = a.e & 1, step;
    cf_uint64 m = odd ? a.m : a.m >> 1; /* M in [1, 4) as Q62 */
    cf_uint32 s = cf_sqrt_top((cf_uint32)(m >> 32)); /* sqrt(M) as Q15 */
    cf_uint64 y = (cf_uint64)(0xFFFFFFFFu / (s + 1)) << 46, r; /* 1/sqrt(M) as Q63, a little low */
    cf_wide square;
    cf_int64 residual;
    for (step = 0; step < 2; ++step) {
        /* y = y (3 - M y^2) / 2 */
        cf_uint64 h = 3 * ((cf_uint64)1 << 60) - cf_mulhi_fast(cf_mulhi_fast(y, y), m); /* Q60 */
        y = cf_mulhi_fast(y, h) << 3;
    }
    r = cf_mulhi(m, y) << 2; /* sqrt(M) as Q63 */
    /* r += (M - r^2) y / 2, the residual exact in 128 bits (Q126) and small. */
    square = cf_wide_square(r);
    square.lo = 0 - square.lo;
    square.hi = m - square.hi - (square.lo != 0);
    residual = (cf_int64)((square.lo >> 8) | (square.hi << 56)); /* Q118 */
    r += (cf_uint64)(cf_mulhi_su(residual, y) >> 55);
    result.m = r;
    result.e = (a.e - odd) / 2;
    return result;
}

/*
 * sqrt(1 - a^2) for a binary64 magnitude 2^-30 <= a < 1: 1 - a^2 exact in 128
 * bits (a's square has 106), or to 2^-128 when a is small, then the root.
 */
CF_INLINE cf_xf cf_xf_cosine_of(cf_uint64 a)
{
    int s = CF_F64_BIAS + 52 - cf_f64_exponent(a); /* a = m * 2^-s, s >= 53 */
    cf_wide square = cf_wide_square((a & CF_F64_FRACTION) | CF_F64_HIDDEN), w;
    if (2 * s < 128) {
        w.hi = cf_shift_left(1, (unsigned int)(2 * s - 64));
        w.lo = 0;
        w = cf_wide_add(w, cf_wide_neg(square));
        return cf_xf_sqrt(cf_wide_normalize(w, 2 * s));
    }
    square = cf_wide_shr(square, (unsigned int)(2 * s - 128));
    if ((square.hi | square.lo) == 0) {
        cf_xf one;
        one.m = (cf_uint64)1 << 63;
        one.e = 0;
        return one;
    }
    return cf_xf_sqrt(cf_wide_normalize(cf_wide_neg(square), 128));
}

/* a / b for positive a and b. */
CF_INLINE cf_xf cf_xf_div(cf_xf a, cf_xf b)
{
    cf_uint64 y = cf_reciprocal(b.m);
    cf_xf r;
    r.m = cf_mulhi(a.m, y); /* Q63 of A / B in (1/2, 2): bit 63 or bit 62 leads */
    r.e = a.e - b.e;
    if ((cf_int64)r.m >= 0) {
        r.m <<= 1;
        r.e -= 1;
    }
    return r;
}

/*
 * n / d for integers n and d of at most 43 significant bits (not zero), to
 * 2^-57 (for binary32 results): a 16-bit reciprocal by divu, one Newton step on 32-bit words,
 * a 32-bit quotient, and its exact remainder (the low bits of d are zero, so
 * n - q d is computed modulo 2^64) divided once more.
 */
CF_INLINE cf_xf cf_xf_div_short(cf_uint64 n, cf_uint64 d)
{
    cf_xf r;
    int sn = cf_clz64(n), sd = cf_clz64(d);
    cf_uint64 nn = cf_shift_left(n, (unsigned int)sn), dn = cf_shift_left(d, (unsigned int)sd);
    cf_uint32 dt = cf_high(dn);                            /* D in [1/2, 1) as Q32 */
    cf_uint32 y = 0xFFFFFFFFu / ((dt >> 15) + 1);          /* 1/D as Q15, a little low */
    cf_int64 err = (cf_int64)(1ull << 47) - (cf_int64)((cf_uint64)dt * y); /* (1 - D y) as Q47 */
    cf_uint32 q, y1;
    cf_int64 rest;
    cf_uint64 m;
    y1 = (y << 16) + (cf_uint32)(((cf_uint64)y * (cf_uint64)err) >> 31); /* 1/D as Q31 */
    q = (cf_uint32)(((cf_uint64)cf_high(nn) * y1) >> 32);                 /* N/D as Q31 */
    /* N - q D as Q90 (q is low by a few units of 2^-31): exact modulo 2^64, and below 2^62. */
    rest = (cf_int64)((nn << 26) - ((cf_uint64)q * cf_low(dn >> 5) + ((cf_uint64)(q * cf_high(dn >> 5)) << 32)));
    m = ((cf_uint64)q << 32) + (cf_uint64)(cf_mulhi_su(rest, (cf_uint64)y1 << 32) >> 26); /* Q63 */
    r.e = sd - sn;
    if ((cf_int64)m >= 0) {
        m <<= 1;
        r.e -= 1;
    }
    r.m = m;
    return r;
}

/* The binary64 value nearest to sign * a (a.m == 0 gives a signed zero). */
CF_INLINE cf_uint64 cf_xf_to_f64(cf_uint64 sign, cf_xf a)
{
    if (a.m == 0)
        return sign;
    if (a.e < -1100)
        a.e = -1100; /* far below the subnormals: any such value rounds to zero */
    return cf_f64_round_pack(sign, a.e + CF_F64_BIAS, (a.m >> 1) | (a.m & 1));
}

/* As cf_xf_to_f64 for binary32. */
CF_INLINE cf_uint32 cf_xf_to_f32(cf_uint32 sign, cf_xf a)
{
    cf_uint32 m;
    if (a.m == 0)
        return sign;
    if (a.e < -200)
        a.e = -200;
    m = (cf_uint32)(a.m >> 33) | ((cf_low(a.m) | (cf_high(a.m) & 1)) != 0);
    return cf_f32_round_pack(sign, a.e + CF_F32_BIAS, m);
}

/* A finite non-zero binary64 magnitude as a cf_xf (subnormals normalised). */
CF_INLINE cf_xf cf_xf_from_f64(cf_uint64 a)
{
    int e;
    cf_uint64 m = cf_f64_unpack(a, &e);
    return cf_xf_make(m, e - CF_F64_BIAS + 11);
}

/* A finite non-zero binary32 magnitude as a cf_xf (subnormals normalised). */
CF_INLINE cf_xf cf_xf_from_f32(cf_uint32 a)
{
    int e;
    cf_uint32 m = cf_f32_unpack(a, &e);
    return cf_xf_make((cf_uint64)m << 40, e - CF_F32_BIAS);
}

/* A finite binary32 value as binary64 (exact; subnormals become normal). */
CF_INLINE cf_uint64 cf_f64_from_f32(cf_uint32 a)
{
    int e;
    cf_uint64 sign = (cf_uint64)(a & CF_F32_SIGN) << 32;
    cf_uint32 m;
    if (cf_f32_magnitude(a) == 0)
        return sign;
    if (cf_f32_exponent(a) == 0xFF) /* infinity, or NaN */
        return sign | (cf_f32_fraction(a) ? CF_F64_NAN : CF_F64_INF);
    m = cf_f32_unpack(a, &e); /* hidden bit at bit 23 */
    return sign | ((cf_uint64)(cf_uint32)(e - CF_F32_BIAS + CF_F64_BIAS) << 52) |
           ((cf_uint64)(m & 0x007FFFFFu) << 29);
}

/* A binary64 zero, infinity, NaN or a value exactly representable in binary32, as binary32. */
CF_INLINE cf_uint32 cf_f32_from_exact_f64(cf_uint64 a)
{
    cf_uint32 sign = cf_high(a) & CF_F32_SIGN;
    int e = cf_f64_exponent(a);
    if (cf_f64_is_nan(a))
        return CF_F32_NAN;
    if (e == 0x7FF)
        return sign | CF_F32_INF;
    if (cf_f64_magnitude(a) == 0)
        return sign;
    return sign | ((cf_uint32)(e - CF_F64_BIAS + CF_F32_BIAS) << 23) | (cf_uint32)((a & CF_F64_FRACTION) >> 29);
}

#endif /* CFUNCTION_MATHCORE_H */

/*
 * The power's core, shared by pow and powf: x to the power y, with C's
 * special values: pow(x, +-0) and pow(1, y) are 1 even for a NaN; a negative
 * x takes only integral y (the sign from an odd one), others give a NaN;
 * zeros and infinities as the limits, signed for odd integral y.
 *
 * |x|^y = e^(y log|x|): the logarithm's core gives log|x| to 128 bits with
 * an error below 2^-72 relative, the product with y is kept to 128 bits, and
 * the exponential's core takes it as it is (Q116), so the one rounding is
 * the last.
 */
#include "mathcore.h"

/* 2 when y is an even integer, 1 when odd, 0 when not an integer (y finite, not zero). */
CF_INLINE int cf_integer_kind(cf_uint64 y)
{
    int e = cf_f64_exponent(y);
    cf_uint64 units;
    if (e >= CF_F64_BIAS + 53)
        return 2;
    if (e < CF_F64_BIAS)
        return 0;
    units = cf_shift_left(1, (unsigned int)(CF_F64_BIAS + 52 - e)); /* the units bit */
    if (y & (units - 1))
        return 0;
    return ((y | CF_F64_HIDDEN) & units) ? 1 : 2;
}

/*
 * *a times 2^count, count negative for a right shift (to zero past 127): a function, called
 * twice, that writes in place (a struct copy could call memcpy).
 */
static void cf_pow_shift(cf_wide *a, int count)
{
    cf_wide r = count >= 0 ? cf_wide_shl(*a, (unsigned int)count) : cf_wide_shr(*a, (unsigned int)-count);
    a->hi = r.hi;
    a->lo = r.lo;
}

/* The special results are exact: one, zeros, infinities and NaN, as C has them. */
#define CF_POW_EXACT(result) \
    do {                     \
        *bits = (result);    \
        return 1;            \
    } while (0)

int cf_pow_core(cf_uint64 x, cf_uint64 y, cf_xf *value, cf_uint64 *bits)
{
    cf_uint64 sign = 0, ax = cf_f64_magnitude(x), ay = cf_f64_magnitude(y);
    cf_wide s, t;
    int kind, scale, negative, shift, top;
    if (ay == 0 || x == 0x3FF0000000000000ull)
        CF_POW_EXACT(0x3FF0000000000000ull);
    if (cf_f64_is_nan(x) || cf_f64_is_nan(y))
        CF_POW_EXACT(CF_F64_NAN);
    if (ay == CF_F64_INF) {
        if (ax == 0x3FF0000000000000ull) /* pow(-1, +-inf) */
            CF_POW_EXACT(0x3FF0000000000000ull);
        CF_POW_EXACT(((ax < 0x3FF0000000000000ull) == ((cf_int64)y < 0)) ? CF_F64_INF : 0);
    }
    kind = cf_integer_kind(y);
    if ((cf_int64)x < 0) {
        if (kind == 1)
            sign = CF_F64_SIGN;
        else if (kind == 0 && ax != CF_F64_INF && ax != 0)
            CF_POW_EXACT(CF_F64_NAN); /* a negative number to a power that is not an integer */
    }
    if (ax == 0 || ax == CF_F64_INF) /* 0 and inf to the power y: 0 or inf, its sign for odd y */
        CF_POW_EXACT(sign | (((ax == 0) == ((cf_int64)y < 0)) ? CF_F64_INF : 0));

    if (kind != 0 && ay <= 0x4050000000000000ull) {
        /*
         * An integral |y| <= 64 of an x whose odd part's power fits in 64 bits (or of a power of
         * two): the result exactly, so that one lying halfway between two binary64 values (10^23,
         * 3^34, 2^-1075) rounds to even as it must.
         */
        int ex, n = (int)cf_shift_right((ay & CF_F64_FRACTION) | CF_F64_HIDDEN,
                                       (unsigned int)(CF_F64_BIAS + 52 - cf_f64_exponent(ay)));
        cf_uint64 m = cf_f64_unpack(ax, &ex), p = 1;
        int zeros = __builtin_ctz(cf_low(m) ? cf_low(m) : cf_high(m)) + (cf_low(m) ? 0 : 32);
        int width;
        m = cf_shift_right(m, (unsigned int)zeros); /* odd */
        width = 64 - cf_clz64(m);
        if (m == 1 || ((cf_int64)y > 0 && width * n <= 64)) {
            int i;
            for (i = 0; i < n && m != 1; ++i) /* below 2^64 all the way: no carry out */
                p = (cf_uint64)cf_low(p) * cf_low(m) +
                    ((cf_uint64)(cf_high(p) * cf_low(m) + cf_low(p) * cf_high(m)) << 32);
            cf_xf exact = cf_xf_make(p, (ex - CF_F64_BIAS - 52 + zeros) * ((cf_int64)y < 0 ? -n : n) + 63);
            value->m = exact.m; /* field by field: a struct copy could call memcpy */
            value->e = exact.e;
            *bits = sign;
            return 0;
        }
    }
    scale = cf_log_core(ax, &s);
    negative = cf_wide_negative(s);
    if (negative)
        s = cf_wide_neg(s);
    if ((s.hi | s.lo) == 0) /* log|x| = 0 only at |x| = 1 */
        CF_POW_EXACT(sign | 0x3FF0000000000000ull);
    /* |log x| with its leading one at bit 127, as a 128-bit significand. */
    top = s.hi ? cf_clz64(s.hi) : 64 + cf_clz64(s.lo);
    cf_pow_shift(&s, top);
    scale += top;
    {
        /* t = |log x| * |y|: the top 128 bits of a 128 x 53-bit product, value t * 2^-scale. */
        int ey;
        cf_uint64 my = cf_f64_unpack(ay, &ey);
        cf_uint32 m0 = cf_low(my), m1 = cf_high(my);
        cf_uint32 s0 = cf_low(s.lo), s1 = cf_high(s.lo), s2 = cf_low(s.hi), s3 = cf_high(s.hi);
        cf_uint64 c, w1, w2, w3, w4, w5;
        c = (((cf_uint64)s0 * m0) >> 32) + (cf_uint64)s1 * m0;
        w1 = (cf_uint64)cf_low(c) + (cf_uint64)s0 * m1;
        c = (c >> 32) + (w1 >> 32) + (cf_uint64)s2 * m0 + (cf_uint64)s1 * m1;
        w2 = cf_low(c);
        c = (c >> 32) + (cf_uint64)s3 * m0;
        w3 = (cf_uint64)cf_low(c) + (cf_uint64)s2 * m1;
        c = (c >> 32) + (w3 >> 32);
        w3 = cf_low(w3);
        w4 = (cf_uint64)cf_low(c) + (cf_uint64)s3 * m1;
        w5 = (c >> 32) + (w4 >> 32);
        w4 = cf_low(w4);
        /* The product is w5 w4 w3 w2 (w1) in 32-bit words, below 2^(128 + 53): its top 128 bits. */
        t.hi = cf_join((cf_uint32)w5, (cf_uint32)w4);
        t.lo = cf_join((cf_uint32)w3, (cf_uint32)w2);
        scale -= 64 + ey - CF_F64_BIAS - 52; /* the word w2 is 2^64 of the full product */
        /* t * 2^-scale as Q116: a right shift by scale - 116, and |t| below 2^10. */
        shift = scale - 116;
        top = 128 - cf_clz64(t.hi) - scale; /* t < 2^top */
        if (top > 10) {
            /* |y log x| >= 1024: overflow or underflow, whatever the rounding */
            CF_POW_EXACT(sign | ((negative == ((cf_int64)y < 0)) ? CF_F64_INF : 0));
        }
        cf_pow_shift(&t, -shift);
    }
    if (negative != ((cf_int64)y < 0))
        t = cf_wide_neg(t);
    {
        cf_xf result = cf_exp_core(t); /* field by field: a struct copy could call memcpy */
        value->m = result.m;
        value->e = result.e;
    }
    *bits = sign;
    return 0;
}

/*
 * The power's core for pow: x to the power y, its special cases and exact
 * results from cf_pow_special, the others as
 * |x|^y = e^(y log|x|): the logarithm's core gives log|x| to 128 bits with
 * an error below 2^-72 relative, the product with y is kept to 128 bits, and
 * the exponential's core takes it as it is (Q116), so the one rounding is
 * the last.
 */
#include "mathcore.h"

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

/* A result that is exact: one, a zero or an infinity. */
#define CF_POW_EXACT(result) \
    do {                     \
        *bits = (result);    \
        return 1;            \
    } while (0)

int cf_pow_core(cf_uint64 x, cf_uint64 y, cf_xf *value, cf_uint64 *bits)
{
    cf_uint64 sign, ax = cf_f64_magnitude(x), ay = cf_f64_magnitude(y);
    cf_wide s, t;
    int scale, negative, shift, top, special = cf_pow_special(x, y, value, bits);
    if (special != 0)
        return special == 1;
    sign = *bits;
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

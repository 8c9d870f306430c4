/*
 * The square root of a binary64 value, correctly rounded (to nearest, ties
 * to even; a tie cannot occur). sqrt(-0) is -0; any other negative operand
 * and a NaN give the default NaN; sqrt(inf) is inf.
 *
 * The significand scaled to N in [2^106, 2^108) (its low 54 bits zero) has a
 * 54-bit root, found in three widening steps: 16 bits by Newton's method on
 * N's high 32 bits, 31 bits by one divu of that remainder (made exact with a
 * 64-bit square), then 23 more by a long division of the remainder by twice
 * the root, in two digits of 12 bits as in the division, and a last check of
 * the remainder's sign.
 */
#include "softfloat.h"

cf_uint64 sqrt(cf_uint64 a);

cf_uint64 sqrt(cf_uint64 a)
{
    cf_uint64 m, n62, square, x, root;
    cf_int64 remainder;
    cf_uint32 top, s, rest, r31, d, dtop, q_high, q_low, q;
    int e;
    if (cf_f64_magnitude(a) == 0)
        return a;
    if ((cf_int64)a < 0 || cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (a == CF_F64_INF)
        return a;
    m = cf_f64_unpack(a, &e); /* hidden bit at bit 52 */
    e -= CF_F64_BIAS;
    /* N = m * 2^(54 + odd); its top 62 bits are m << (8 + odd). */
    n62 = m << 8;
    if (e & 1)
        n62 <<= 1;
    e = (e - (e & 1)) / 2;

    /* 16 bits from the top 32 of N, then 31 from the top 62. */
    top = (cf_uint32)(n62 >> 30);
    s = cf_sqrt_top(top);
    rest = top - s * s; /* at most 2s < 2^17 */
    r31 = (s << 15) + (((rest << 15) | ((cf_low(n62) >> 15) & 0x7FFF)) / (s << 1));
    square = (cf_uint64)r31 * r31;
    while (square > n62) {
        --r31;
        square = (cf_uint64)r31 * r31;
    }
    while (square + 2 * (cf_uint64)r31 + 1 <= n62) {
        ++r31;
        square += 2 * (cf_uint64)r31 - 1;
    }

    /*
     * The next 23 bits: q = floor(x / d) with x = (n62 - r31^2) * 2^23 and
     * d = 2 * r31 in [2^31, 2^32), a quotient below 2^24. Each 12-bit digit
     * is estimated with d's top 16 bits plus one (low by at most 2).
     */
    x = (n62 - square) << 23;
    d = r31 << 1;
    dtop = (d >> 16) + 1;
    q_high = (cf_uint32)(x >> 28) / dtop;
    x -= ((cf_uint64)q_high * d) << 12;
    while (x >= ((cf_uint64)d << 12)) {
        x -= (cf_uint64)d << 12;
        ++q_high;
    }
    q_low = (cf_uint32)(x >> 16) / dtop;
    x -= (cf_uint64)q_low * d;
    while (x >= d) {
        x -= d;
        ++q_low;
    }
    q = (q_high << 12) + q_low;
    /* N - root^2 = x * 2^23 - q^2 (N's low bits are zero); one step down if negative. */
    root = ((cf_uint64)r31 << 23) + q;
    remainder = (cf_int64)(x << 23) - (cf_int64)((cf_uint64)q * q);
    if (remainder < 0) {
        --root;
        remainder += (cf_int64)(2 * root + 1);
    }
    return cf_f64_round_pack(0, e + CF_F64_BIAS, (root << 9) | (remainder != 0));
}

/*
 * The square root of a binary32 value, correctly rounded (to nearest, ties
 * to even; a tie cannot occur). sqrtf(-0) is -0; any other negative operand
 * and a NaN give the default NaN; sqrtf(inf) is inf.
 *
 * The root of the significand scaled to N in [2^48, 2^50) is found to 25
 * bits: the top 16 by Newton's method on N's high 32 bits (divu), the next 9
 * by one division of the remainder by twice that root, the estimate then
 * made exact against N with one 64-bit square.
 */
#include "softfloat.h"

cf_uint32 sqrtf(cf_uint32 a);

cf_uint32 sqrtf(cf_uint32 a)
{
    cf_uint32 m, top, s, rest, root;
    cf_uint64 n, square;
    int e;
    if (cf_f32_magnitude(a) == 0)
        return a;
    if ((cf_int32)a < 0 || cf_f32_is_nan(a))
        return CF_F32_NAN;
    if (a == CF_F32_INF)
        return a;
    m = cf_f32_unpack(a, &e); /* hidden bit at bit 23 */
    e -= CF_F32_BIAS;
    /* a = m * 2^(e - 23); with an even exponent, N = m * 2^25 or m * 2^26 has a 25-bit root. */
    n = (cf_uint64)m << 25;
    if (e & 1)
        n <<= 1;
    e = (e - (e & 1)) / 2;
    top = cf_high(n << 14); /* N >> 18, in [2^30, 2^32) */
    s = cf_sqrt_top(top);
    rest = top - s * s;              /* at most 2s */
    root = (s << 9) + (((rest << 9) | (cf_low(n) >> 9 & 0x1FF)) / (s << 1));
    /* The estimate is at most two above or below floor(sqrt(N)): make it exact. */
    square = (cf_uint64)root * root;
    while (square > n) {
        --root;
        square = (cf_uint64)root * root;
    }
    while (square + 2 * (cf_uint64)root + 1 <= n) {
        ++root;
        square += 2 * (cf_uint64)root - 1;
    }
    /* root in [2^24, 2^25): to the round_pack form with the leading one at 30, sticky below. */
    return cf_f32_round_pack(0, e + CF_F32_BIAS, (root << 6) | (square != n));
}

/*
 * a / b in binary32, rounded to nearest, ties to even.
 *
 * The 24-bit significands are divided by long division in four divu steps
 * of 7 or 8 quotient bits each: the partial remainder stays below the
 * divisor (< 2^24), so it can take eight more bits and still fit in 32.
 */
#include "softfloat.h"

cf_uint32 __divsf3(cf_uint32 a, cf_uint32 b);

cf_uint32 __divsf3(cf_uint32 a, cf_uint32 b)
{
    cf_uint32 sign = (a ^ b) & CF_F32_SIGN;
    cf_uint32 ma, mb, q, r, n;
    int ea, eb, e;
    if (cf_f32_exponent(a) == 0xFF || cf_f32_exponent(b) == 0xFF) {
        /* NaN, or infinity: inf / inf is invalid, inf / x is inf, x / inf is 0. */
        if (cf_f32_is_nan(a) || cf_f32_is_nan(b) || cf_f32_exponent(a) == cf_f32_exponent(b))
            return CF_F32_NAN;
        return cf_f32_exponent(a) == 0xFF ? sign | CF_F32_INF : sign;
    }
    if (cf_f32_magnitude(b) == 0) /* 0 / 0 is invalid, x / 0 is inf */
        return cf_f32_magnitude(a) == 0 ? CF_F32_NAN : sign | CF_F32_INF;
    if (cf_f32_magnitude(a) == 0)
        return sign;
    ma = cf_f32_unpack(a, &ea);
    mb = cf_f32_unpack(b, &eb);
    e = ea - eb + CF_F32_BIAS;
    if (ma < mb) { /* make the quotient's integer part 1 */
        ma <<= 1;
        --e;
    }
    /* q = floor(ma * 2^30 / mb), in [2^30, 2^31): 7 + 8 + 8 + 7 bits. */
    n = ma << 7;
    q = n / mb;
    r = n % mb;
    n = r << 8;
    q = (q << 8) | (n / mb);
    r = n % mb;
    n = r << 8;
    q = (q << 8) | (n / mb);
    r = n % mb;
    n = r << 7;
    q = (q << 7) | (n / mb);
    r = n % mb;
    return cf_f32_round_pack(sign, e, q | (r != 0));
}

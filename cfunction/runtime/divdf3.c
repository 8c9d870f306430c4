/*
 * a / b in binary64, rounded to nearest, ties to even.
 *
 * Long division of the 53-bit significands in four steps of 14 quotient
 * bits. Each step estimates its digit with one divu of the partial
 * remainder's top bits by the divisor's top 16 bits plus one, which can only
 * come out low, by at most 2; the exact remainder (computed modulo 2^64,
 * where the true value fits) then corrects the digit upward.
 */
#include "softfloat.h"

cf_uint64 __divdf3(cf_uint64 a, cf_uint64 b);

cf_uint64 __divdf3(cf_uint64 a, cf_uint64 b)
{
    cf_uint64 sign = (a ^ b) & CF_F64_SIGN;
    cf_uint64 ma, mb, q, r;
    cf_uint32 d;
    int ea, eb, e, step;
    if (cf_f64_exponent(a) == 0x7FF || cf_f64_exponent(b) == 0x7FF) {
        if (cf_f64_is_nan(a) || cf_f64_is_nan(b) || cf_f64_exponent(a) == cf_f64_exponent(b))
            return CF_F64_NAN;
        return cf_f64_exponent(a) == 0x7FF ? sign | CF_F64_INF : sign;
    }
    if (cf_f64_magnitude(b) == 0)
        return cf_f64_magnitude(a) == 0 ? CF_F64_NAN : sign | CF_F64_INF;
    if (cf_f64_magnitude(a) == 0)
        return sign;
    ma = cf_f64_unpack(a, &ea);
    mb = cf_f64_unpack(b, &eb);
    e = ea - eb + CF_F64_BIAS;
    if (ma < mb) {
        ma <<= 1;
        --e;
    }
    /* The integer bit is 1; then 56 fraction bits, 14 at a time. r stays below mb < 2^53. */
    r = ma - mb;
    q = 1;
    d = (cf_high(mb) >> 5) + 1; /* (mb >> 37) + 1, in (2^15, 2^16] */
    for (step = 0; step < 4; ++step) {
        cf_uint32 digit = ((cf_high(r) << 9) | (cf_low(r) >> 23)) / d; /* (r >> 23) / d */
        r = (r << 14) - ((cf_uint64)digit * cf_low(mb) + ((cf_uint64)(digit * cf_high(mb)) << 32));
        while (r >= mb) {
            r -= mb;
            ++digit;
        }
        q = (q << 14) | digit;
    }
    /* q / 2^56 is the quotient in [1, 2): leading one to bit 62, the remainder sticky. */
    return cf_f64_round_pack(sign, e, (q << 6) | (r != 0));
}

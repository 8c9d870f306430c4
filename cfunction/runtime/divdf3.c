/*
 * a / b in binary64, rounded to nearest, ties to even.
 *
 * The quotient of the 53-bit significands comes from a reciprocal of the divisor: its top 32
 * bits d give x, just below 2^84 / mb, from one divu (16 bits) and two Newton steps (each
 * doubling the bits right); x is then taken down by two, so that it lies below the true
 * reciprocal whatever the divisor's lower bits. A product with x gives the quotient's first 30
 * bits and then, from the exact remainder (computed modulo 2^64, where the true value fits),
 * the next 26; both can only come out low, the second by at most 4, which the remainder then
 * corrects upward. The quotient's 57 bits and the remainder's sticky bit are rounded once.
 */
#include "softfloat.h"

cf_uint64 __divdf3(cf_uint64 a, cf_uint64 b);

/* The low 64 bits of q * m. */
CF_INLINE cf_uint64 cf_times(cf_uint32 q, cf_uint64 m)
{
    return (cf_uint64)q * cf_low(m) + ((cf_uint64)(q * cf_high(m)) << 32);
}

cf_uint64 __divdf3(cf_uint64 a, cf_uint64 b)
{
    cf_uint64 sign = (a ^ b) & CF_F64_SIGN;
    cf_uint64 ma, mb, r;
    cf_uint32 d, x, q1, q2;
    int ea, eb, e;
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
    if (ma < mb) { /* the quotient in [1, 2) */
        ma <<= 1;
        --e;
    }
    /* x ~ 2^63 / d from below: 16 bits, then 30, then all but the last two units. */
    d = (cf_uint32)(mb >> 21);
    x = (0xFFFFFFFFu / ((d >> 16) + 1)) << 15;
    x += (cf_uint32)(((cf_uint64)x * (cf_uint32)((CF_F64_SIGN - (cf_uint64)d * x) >> 17)) >> 46);
    x += (cf_uint32)(((cf_uint64)x * (cf_uint32)((CF_F64_SIGN - (cf_uint64)d * x) >> 3)) >> 60);
    x -= 2; /* below 2^84 / mb too: mb's bits below d add at most two units */
    /* ma * 2^56 / mb: 30 bits, each below the true ones by at most 7, then 26 more. */
    q1 = (cf_uint32)(((cf_uint64)(cf_uint32)(ma >> 22) * x) >> 32);
    r = (ma << 30) - cf_times(q1, mb); /* below 8 mb */
    q2 = (cf_uint32)(((cf_uint64)(cf_uint32)(r >> 25) * x) >> 33);
    r = (r << 26) - cf_times(q2, mb); /* below 5 mb */
    while (r >= mb) {
        r -= mb;
        ++q2;
    }
    /* The quotient in [2^56, 2^57): leading one to bit 62, the remainder sticky. */
    return cf_f64_round_pack(sign, e, ((((cf_uint64)q1 << 26) + q2) << 6) | (r != 0));
}

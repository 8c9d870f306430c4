/*
 * sqrt(x^2 + y^2) without overflow or underflow on the way, faithfully
 * rounded and almost always correctly: the sum of the squares of the
 * significands kept in 128 bits, and one root. An infinite argument gives
 * +inf even when the other is a NaN.
 */
#include "mathcore.h"

cf_uint64 hypot(cf_uint64 x, cf_uint64 y);

cf_uint64 hypot(cf_uint64 x, cf_uint64 y)
{
    cf_uint64 a = cf_f64_magnitude(x), b = cf_f64_magnitude(y), ma, mb;
    cf_wide sum;
    cf_xf root;
    int ea, eb, d;
    if (a == CF_F64_INF || b == CF_F64_INF)
        return CF_F64_INF;
    if (cf_f64_is_nan(x) || cf_f64_is_nan(y))
        return CF_F64_NAN;
    if (a < b) { /* a is the larger */
        cf_uint64 t = a;
        a = b;
        b = t;
    }
    if (b == 0)
        return a;
    ma = cf_f64_unpack(a, &ea);
    mb = cf_f64_unpack(b, &eb);
    d = ea - eb;
    if (d > 60) /* b^2 is below 2^-120 of a^2: the root rounds to a */
        return a;
    /* (ma^2 + mb^2 2^-2d) * 2^(2 (ea - 1075)), the sum to 2^-105 of it. */
    sum = cf_wide_add(cf_wide_square(ma), cf_wide_shr(cf_wide_square(mb), (unsigned int)(2 * d)));
    root = cf_xf_sqrt(cf_wide_normalize(sum, 0));
    root.e += ea - CF_F64_BIAS - 52;
    return cf_xf_to_f64(0, root);
}

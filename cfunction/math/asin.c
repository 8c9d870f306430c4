/*
 * The arcsine, faithfully rounded and almost always correctly:
 * atan(a / sqrt(1 - a^2)) with 1 - a^2 exact, through the arctangent's core;
 * asin(+-0) is +-0, asin(+-1) is +-pi/2, beyond a NaN.
 */
#include "mathcore.h"

cf_uint64 asin(cf_uint64 a);

cf_uint64 asin(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf x, c;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: asin(a) rounds to a */
        return a;
    if (magnitude >= 0x3FF0000000000000ull) {
        if (magnitude == 0x3FF0000000000000ull)
            return cf_f64_sign(a) | 0x3FF921FB54442D18ull;
        return CF_F64_NAN; /* beyond 1, and NaN */
    }
    x = cf_xf_from_f64(magnitude);
    c = cf_xf_cosine_of(magnitude);
    if (x.e < c.e || (x.e == c.e && x.m <= c.m))
        return cf_atan_core(x, c, 0, 0, cf_f64_sign(a));
    return cf_atan_core(c, x, 1, 1, cf_f64_sign(a)); /* pi/2 - atan(c / x) */
}

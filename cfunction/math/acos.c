/*
 * The arccosine, faithfully rounded and almost always correctly: the angle
 * of (a, sqrt(1 - a^2)) with 1 - a^2 exact, through the arctangent's core;
 * acos(1) is +0, acos(-1) is pi, beyond a NaN.
 */
#include "mathcore.h"

cf_uint64 acos(cf_uint64 a);

cf_uint64 acos(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    int west = (cf_int64)a < 0;
    cf_xf x, c;
    if (magnitude < 0x3C30000000000000ull) /* below 2^-60: acos(a) rounds to pi/2 */
        return 0x3FF921FB54442D18ull;
    if (magnitude >= 0x3FF0000000000000ull) {
        if (magnitude == 0x3FF0000000000000ull)
            return west ? 0x400921FB54442D18ull : 0;
        return CF_F64_NAN;
    }
    if (magnitude < 0x3E40000000000000ull) {
        /* below 2^-27: pi/2 - a, 1 - a^2 rounding to 1 */
        x = cf_xf_from_f64(magnitude);
        c.m = (cf_uint64)1 << 63;
        c.e = 0;
    } else {
        x = cf_xf_from_f64(magnitude);
        c = cf_xf_cosine_of(magnitude);
    }
    if (c.e < x.e || (c.e == x.e && c.m <= x.m))
        return cf_atan_core(c, x, west ? 2 : 0, west, 0); /* atan(c / |a|), or pi - it */
    return cf_atan_core(x, c, 1, !west, 0);              /* pi/2 -+ atan(|a| / c) */
}

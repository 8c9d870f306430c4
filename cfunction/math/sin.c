/*
 * The sine, faithfully rounded and almost always correctly, for every finite
 * argument (the reduction by pi/2 is exact); sin(+-0) is +-0, sin(+-inf) a
 * NaN.
 */
#include "mathcore.h"

cf_uint64 sin(cf_uint64 a);

cf_uint64 sin(cf_uint64 a)
{
    cf_uint64 sign = cf_f64_sign(a);
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf r, value;
    int quadrant = 0;
    if (magnitude >= CF_F64_INF)
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: sin(a) rounds to a */
        return a;
    if (magnitude < 0x3FE921FB54442D18ull) { /* below pi/4 */
        r = cf_xf_from_f64(magnitude);
    } else {
        quadrant = cf_reduce_pio2(magnitude, &r);
        if (quadrant & 4)
            sign ^= CF_F64_SIGN; /* r is negative: sin(-r) = -sin(r), cos(-r) = cos(r) below */
    }
    if (quadrant & 1) {
        cf_sincos_core(r, 0, &value);
        if (quadrant & 4)
            sign ^= CF_F64_SIGN;
    } else {
        cf_sincos_core(r, &value, 0);
    }
    if (quadrant & 2)
        sign ^= CF_F64_SIGN;
    return cf_xf_to_f64(sign, value);
}

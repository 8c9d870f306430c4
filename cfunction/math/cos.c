/*
 * The cosine, faithfully rounded and almost always correctly, for every
 * finite argument (the reduction by pi/2 is exact); cos(+-inf) is a NaN.
 */
#include "mathcore.h"

cf_uint64 cos(cf_uint64 a);

cf_uint64 cos(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_uint64 sign = 0;
    cf_xf r, value;
    int quadrant = 0;
    if (magnitude >= CF_F64_INF)
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: cos(a) rounds to 1 */
        return 0x3FF0000000000000ull;
    if (magnitude < 0x3FE921FB54442D18ull)
        r = cf_xf_from_f64(magnitude);
    else
        quadrant = cf_reduce_pio2(magnitude, &r);
    /* cos(n pi/2 + r) is cos r, -sin r, -cos r, sin r; sin(-r) = -sin(r). */
    if (quadrant & 1) {
        cf_sincos_core(r, &value, 0);
        if (!(quadrant & 4))
            sign = CF_F64_SIGN;
    } else {
        cf_sincos_core(r, 0, &value);
    }
    if (quadrant & 2)
        sign ^= CF_F64_SIGN;
    return cf_xf_to_f64(sign, value);
}

/* The sine for binary32: the reduction and polynomials made for its precision, one rounding. */
#include "mathcore.h"

cf_uint32 sinf(cf_uint32 a);

cf_uint32 sinf(cf_uint32 a)
{
    cf_uint32 sign = a & CF_F32_SIGN;
    cf_uint32 magnitude = cf_f32_magnitude(a);
    cf_xf r, value;
    int quadrant = 0;
    if (magnitude >= CF_F32_INF)
        return CF_F32_NAN;
    if (magnitude < 0x39800000u) /* below 2^-12: sin(a) rounds to a */
        return a;
    if (magnitude < 0x3F490FDBu) { /* below pi/4 */
        r = cf_xf_from_f32(magnitude);
    } else {
        quadrant = cf_reduce_pio2f(magnitude, &r);
        if (quadrant & 4)
            sign ^= CF_F32_SIGN; /* r is negative: sin(-r) = -sin(r), cos(-r) = cos(r) below */
    }
    if (quadrant & 1) {
        cf_sincosf_core(r, 0, &value);
        if (quadrant & 4)
            sign ^= CF_F32_SIGN;
    } else {
        cf_sincosf_core(r, &value, 0);
    }
    if (quadrant & 2)
        sign ^= CF_F32_SIGN;
    return cf_xf_to_f32(sign, value);
}

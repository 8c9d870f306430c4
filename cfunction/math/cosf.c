/* The cosine for binary32: the reduction and polynomials made for its precision, one rounding. */
#include "mathcore.h"

cf_uint32 cosf(cf_uint32 a);

cf_uint32 cosf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a);
    cf_uint32 sign = 0;
    cf_xf r, value;
    int quadrant = 0;
    if (magnitude >= CF_F32_INF)
        return CF_F32_NAN;
    if (magnitude < 0x39800000u) /* below 2^-12: cos(a) rounds to 1 */
        return 0x3F800000u;
    if (magnitude < 0x3F490FDBu)
        r = cf_xf_from_f32(magnitude);
    else
        quadrant = cf_reduce_pio2f(magnitude, &r);
    /* cos(n pi/2 + r) is cos r, -sin r, -cos r, sin r; sin(-r) = -sin(r). */
    if (quadrant & 1) {
        cf_sincosf_core(r, &value, 0);
        if (!(quadrant & 4))
            sign = CF_F32_SIGN;
    } else {
        cf_sincosf_core(r, 0, &value);
    }
    if (quadrant & 2)
        sign ^= CF_F32_SIGN;
    return cf_xf_to_f32(sign, value);
}

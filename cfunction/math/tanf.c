/* The tangent for binary32: the reduction and polynomials made for its precision, one rounding. */
#include "mathcore.h"

cf_uint32 tanf(cf_uint32 a);

cf_uint32 tanf(cf_uint32 a)
{
    cf_uint32 sign = a & CF_F32_SIGN;
    cf_uint32 magnitude = cf_f32_magnitude(a);
    cf_xf r, s, c;
    int quadrant = 0;
    if (magnitude >= CF_F32_INF)
        return CF_F32_NAN;
    if (magnitude < 0x39800000u) /* below 2^-12: tan(a) rounds to a */
        return a;
    if (magnitude < 0x3F490FDBu)
        r = cf_xf_from_f32(magnitude);
    else
        quadrant = cf_reduce_pio2f(magnitude, &r);
    if (quadrant & 4)
        sign ^= CF_F32_SIGN; /* tan and cot are odd */
    cf_sincosf_core(r, &s, &c);
    if (quadrant & 1) {
        sign ^= CF_F32_SIGN;
        return cf_xf_to_f32(sign, cf_xf_div(c, s));
    }
    return cf_xf_to_f32(sign, cf_xf_div(s, c));
}

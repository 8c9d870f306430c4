/*
 * The tangent, faithfully rounded and almost always correctly, for every
 * finite argument (the reduction by pi/2 is exact): sin(r) / cos(r), or
 * -cos(r) / sin(r) an odd multiple of pi/2 away; tan(+-0) is +-0, tan(+-inf)
 * a NaN.
 */
#include "mathcore.h"

cf_uint64 tan(cf_uint64 a);

cf_uint64 tan(cf_uint64 a)
{
    cf_uint64 sign = cf_f64_sign(a);
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf r, s, c;
    int quadrant = 0;
    if (magnitude >= CF_F64_INF)
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: tan(a) rounds to a */
        return a;
    if (magnitude < 0x3FE921FB54442D18ull)
        r = cf_xf_from_f64(magnitude);
    else
        quadrant = cf_reduce_pio2(magnitude, &r);
    if (quadrant & 4)
        sign ^= CF_F64_SIGN; /* tan and cot are odd */
    cf_sincos_core(r, &s, &c);
    if (quadrant & 1) {
        sign ^= CF_F64_SIGN;
        return cf_xf_to_f64(sign, cf_xf_div(c, s));
    }
    return cf_xf_to_f64(sign, cf_xf_div(s, c));
}

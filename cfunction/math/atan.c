/*
 * The arctangent, faithfully rounded and almost always correctly:
 * atan(+-0) is +-0, atan(+-inf) is +-pi/2 rounded.
 */
#include "mathcore.h"

cf_uint64 atan(cf_uint64 a);

cf_uint64 atan(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf one;
    one.m = (cf_uint64)1 << 63;
    one.e = 0;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: atan(a) rounds to a */
        return a;
    if (magnitude == CF_F64_INF)
        return cf_f64_sign(a) | 0x3FF921FB54442D18ull;
    if (magnitude <= 0x3FF0000000000000ull)
        return cf_atan_core(cf_xf_from_f64(magnitude), one, 0, 0, cf_f64_sign(a));
    return cf_atan_core(one, cf_xf_from_f64(magnitude), 1, 1, cf_f64_sign(a)); /* pi/2 - atan(1/a) */
}

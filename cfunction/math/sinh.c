/* The hyperbolic sine, faithfully rounded and almost always correctly; odd, overflowing to +-inf past 710.47. */
#include "mathcore.h"

cf_uint64 sinh(cf_uint64 a);

cf_uint64 sinh(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf s;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: sinh(a) rounds to a */
        return a;
    if (magnitude >= 0x4090000000000000ull) /* 1024 and above, infinities */
        return cf_f64_sign(a) | CF_F64_INF;
    cf_hyperbolic_core(magnitude, &s, 0);
    return cf_xf_to_f64(cf_f64_sign(a), s);
}

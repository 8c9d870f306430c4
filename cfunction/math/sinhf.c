/* sinh for binary32: the binary64 path on the exact binary64 value, rounded once to binary32. */
#include "mathcore.h"

cf_uint32 sinhf(cf_uint32 a);

cf_uint32 sinhf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a), sign = a & CF_F32_SIGN;
    cf_xf s, c;
    if (cf_f32_is_nan(a))
        return CF_F32_NAN;
    (void)c;
    if (magnitude < 0x39800000u) /* below 2^-12: sinhf(a) rounds to a */
        return a;
    if (magnitude >= 0x44800000u) /* 1024 and above, infinities */
        return sign | CF_F32_INF;
    cf_hyperbolic_core(cf_f64_from_f32(magnitude), &s, 0);
    return cf_xf_to_f32(sign, s);
}

/* tanh for binary32: the binary64 path on the exact binary64 value, rounded once to binary32. */
#include "mathcore.h"

cf_uint32 tanhf(cf_uint32 a);

cf_uint32 tanhf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a), sign = a & CF_F32_SIGN;
    cf_xf s, c;
    if (cf_f32_is_nan(a))
        return CF_F32_NAN;
    if (magnitude < 0x39800000u) /* below 2^-12: tanhf(a) rounds to a */
        return a;
    if (magnitude >= 0x41B00000u) /* 22 and above */
        return sign | 0x3F800000u;
    cf_hyperbolic_core(cf_f64_from_f32(magnitude), &s, &c);
    return cf_xf_to_f32(sign, cf_xf_div(s, c));
}

/* The arctangent for binary32: atanf(+-0) is +-0, atanf(+-inf) is +-pi/2 rounded. */
#include "mathcore.h"

cf_uint32 atanf(cf_uint32 a);

cf_uint32 atanf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a), sign = a & CF_F32_SIGN;
    if (cf_f32_is_nan(a))
        return CF_F32_NAN;
    if (magnitude < 0x39800000u) /* below 2^-12: atanf(a) rounds to a */
        return a;
    if (magnitude == CF_F32_INF)
        return sign | 0x3FC90FDBu;
    if (magnitude <= 0x3F800000u)
        return cf_atanf_core(magnitude, 0x3F800000u, 0, 0, sign);
    return cf_atanf_core(0x3F800000u, magnitude, 1, 1, sign);
}

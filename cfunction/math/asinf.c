/* The arcsine for binary32: asinf(+-0) is +-0, asinf(+-1) is +-pi/2, beyond a NaN. */
#include "mathcore.h"

cf_uint32 asinf(cf_uint32 a);

cf_uint32 asinf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a);
    if (magnitude < 0x39800000u) /* below 2^-12: asinf(a) rounds to a */
        return a;
    if (magnitude >= 0x3F800000u) {
        if (magnitude == 0x3F800000u)
            return (a & CF_F32_SIGN) | 0x3FC90FDBu;
        return CF_F32_NAN;
    }
    return cf_inverse_sinef(magnitude, 0, (cf_int32)a < 0);
}

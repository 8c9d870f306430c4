/* The arccosine for binary32: acosf(1) is +0, acosf(-1) is pi, beyond a NaN. */
#include "mathcore.h"

cf_uint32 acosf(cf_uint32 a);

cf_uint32 acosf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a);
    if (magnitude < 0x32800000u) /* below 2^-26: acosf(a) rounds to pi/2 */
        return 0x3FC90FDBu;
    if (magnitude >= 0x3F800000u) {
        if (magnitude == 0x3F800000u)
            return (cf_int32)a < 0 ? 0x40490FDBu : 0;
        return CF_F32_NAN;
    }
    return cf_inverse_sinef(magnitude, 1, (cf_int32)a < 0);
}

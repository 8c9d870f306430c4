/* atan2 for binary32: the angle of the point (x, y) in [-pi, pi], with the special values of atan2. */
#include "mathcore.h"

cf_uint32 atan2f(cf_uint32 y, cf_uint32 x);

cf_uint32 atan2f(cf_uint32 y, cf_uint32 x)
{
    cf_uint32 sign = y & CF_F32_SIGN;
    cf_uint32 ay = cf_f32_magnitude(y), ax = cf_f32_magnitude(x);
    int west = (cf_int32)x < 0;
    if (cf_f32_is_nan(x) || cf_f32_is_nan(y))
        return CF_F32_NAN;
    if (ay == 0 || ax == CF_F32_INF) {
        if (ay == CF_F32_INF) /* both infinite: pi/4 or 3 pi/4 */
            return sign | (west ? 0x4016CBE4u : 0x3F490FDBu);
        return sign | (west ? 0x40490FDBu : 0); /* on the x axis: 0 or pi */
    }
    if (ax == 0 || ay == CF_F32_INF)
        return sign | 0x3FC90FDBu; /* on the y axis: pi/2 */
    if (ay <= ax)
        return cf_atanf_core(ay, ax, west ? 2 : 0, west, sign); /* atan(y/x), or pi - it */
    return cf_atanf_core(ax, ay, 1, !west, sign);              /* pi/2 -+ atan(x/y) */
}

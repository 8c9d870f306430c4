/*
 * The angle of the point (x, y), in [-pi, pi], faithfully rounded and almost
 * always correctly, with C's special values: the sign of y (zeros included)
 * is the result's; y = +-0 gives +-0 for x > 0 or +0, +-pi for x < 0 or -0;
 * infinite arguments give multiples of pi/4.
 */
#include "mathcore.h"

cf_uint64 atan2(cf_uint64 y, cf_uint64 x);

cf_uint64 atan2(cf_uint64 y, cf_uint64 x)
{
    cf_uint64 sign = cf_f64_sign(y);
    cf_uint64 ay = cf_f64_magnitude(y), ax = cf_f64_magnitude(x);
    int west = (cf_int64)x < 0;
    if (cf_f64_is_nan(x) || cf_f64_is_nan(y))
        return CF_F64_NAN;
    if (ay == 0 || ax == CF_F64_INF) {
        if (ay == CF_F64_INF) /* both infinite: pi/4 or 3 pi/4 */
            return sign | (west ? 0x4002D97C7F3321D2ull : 0x3FE921FB54442D18ull);
        return sign | (west ? 0x400921FB54442D18ull : 0); /* on the x axis: 0 or pi */
    }
    if (ax == 0 || ay == CF_F64_INF)
        return sign | 0x3FF921FB54442D18ull; /* on the y axis: pi/2 */
    if (ay <= ax)
        return cf_atan_core(cf_xf_from_f64(ay), cf_xf_from_f64(ax), west ? 2 : 0, west, sign); /* atan(y/x), or pi - it */
    return cf_atan_core(cf_xf_from_f64(ax), cf_xf_from_f64(ay), 1, !west, sign); /* pi/2 -+ atan(x/y) */
}

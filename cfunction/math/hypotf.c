/* hypot for binary32: the binary64 result rounded to binary32 (a second rounding that errs once in 2^29). */
#include "mathcore.h"

cf_uint64 hypot(cf_uint64 x, cf_uint64 y);
cf_uint32 hypotf(cf_uint32 x, cf_uint32 y);

cf_uint32 hypotf(cf_uint32 x, cf_uint32 y)
{
    cf_uint64 r = hypot(cf_f64_from_f32(x), cf_f64_from_f32(y));
    if (cf_f64_is_nan(r))
        return CF_F32_NAN;
    if (r == CF_F64_INF)
        return CF_F32_INF;
    if (r == 0)
        return 0;
    return cf_xf_to_f32(0, cf_xf_from_f64(r));
}

/* acos for binary32: the binary64 result rounded to binary32 (a second rounding that errs once in 2^29). */
#include "mathcore.h"

cf_uint64 acos(cf_uint64 a);
cf_uint32 acosf(cf_uint32 a);

cf_uint32 acosf(cf_uint32 a)
{
    cf_uint64 r = acos(cf_f64_from_f32(a));
    if (cf_f64_is_nan(r))
        return CF_F32_NAN;
    if (cf_f64_magnitude(r) == 0)
        return cf_high(r);
    return cf_xf_to_f32(cf_high(r) & CF_F32_SIGN, cf_xf_from_f64(cf_f64_magnitude(r)));
}

/* The natural logarithm for binary32, from the logarithm's core: correctly rounded but for the rarest ties. */
#include "mathcore.h"

cf_uint32 logf(cf_uint32 a);

cf_uint32 logf(cf_uint32 a)
{
    cf_wide sum;
    cf_uint32 sign = 0;
    int scale;
    if (cf_f32_magnitude(a) == 0)
        return CF_F32_SIGN | CF_F32_INF;
    if ((cf_int32)a < 0 || cf_f32_is_nan(a))
        return CF_F32_NAN;
    if (a == CF_F32_INF)
        return a;
    scale = cf_log_core(cf_f64_from_f32(a), &sum);
    if (cf_wide_negative(sum)) {
        sum = cf_wide_neg(sum);
        sign = CF_F32_SIGN;
    }
    return cf_xf_to_f32(sign, cf_wide_normalize(sum, scale));
}

/* The decimal logarithm for binary32, from the logarithm's core. */
#include "mathcore.h"

cf_uint32 log10f(cf_uint32 a);

cf_uint32 log10f(cf_uint32 a)
{
    cf_wide sum;
    cf_xf inverse;
    cf_uint32 sign = 0;
    int scale;
    /* Zero is tested before the sign, so -0 gives -inf, not NaN. */
    if (cf_f32_magnitude(a) == 0)
        return CF_F32_SIGN | CF_F32_INF;
    if ((cf_int32)a < 0 || cf_f32_is_nan(a))
        return CF_F32_NAN;
    if (a == CF_F32_INF)
        return a;
    scale = cf_log_core(cf_f64_from_f32(a), &sum);
    /* cf_wide_normalize reads its argument as unsigned, so the sign is split off first. */
    if (cf_wide_negative(sum)) {
        sum = cf_wide_neg(sum);
        sign = CF_F32_SIGN;
    }
    /* 1 / log(10): m / 2^63 is about 1.7372, and e = -2 scales it to 0.4343. */
    inverse.m = 0xDE5BD8A937287195ull;
    inverse.e = -2;
    return cf_xf_to_f32(sign, cf_xf_mul(cf_wide_normalize(sum, scale), inverse));
}

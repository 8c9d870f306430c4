/* The decimal logarithm, faithfully rounded and almost always correctly: log(a) / log(10) from the logarithm's core. */
#include "mathcore.h"

cf_uint64 log10(cf_uint64 a);

cf_uint64 log10(cf_uint64 a)
{
    cf_wide sum;
    cf_xf inverse;
    cf_uint64 sign = 0;
    int scale;
    if (cf_f64_magnitude(a) == 0)
        return CF_F64_SIGN | CF_F64_INF;
    if ((cf_int64)a < 0 || cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (a == CF_F64_INF)
        return a;
    scale = cf_log_core(a, &sum);
    if (cf_wide_negative(sum)) {
        sum = cf_wide_neg(sum);
        sign = CF_F64_SIGN;
    }
    inverse.m = 0xDE5BD8A937287195ull; /* 1 / log(10) */
    inverse.e = -2;
    return cf_xf_to_f64(sign, cf_xf_mul(cf_wide_normalize(sum, scale), inverse));
}

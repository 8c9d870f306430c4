/*
 * e^a, faithfully rounded and almost always correctly; exp(-inf) is +0,
 * exp(inf) is inf, results past the range overflow to inf or underflow to
 * subnormals and zero.
 */
#include "mathcore.h"

cf_uint64 exp(cf_uint64 a);

cf_uint64 exp(cf_uint64 a)
{
    cf_uint64 m;
    cf_wide t;
    int e = cf_f64_exponent(a);
    if (e >= CF_F64_BIAS + 10) { /* |a| >= 1024, infinities and NaNs */
        if (cf_f64_is_nan(a))
            return CF_F64_NAN;
        return (cf_int64)a < 0 ? 0 : CF_F64_INF;
    }
    if (e < CF_F64_BIAS - 54) /* e^a within half an ulp of 1 */
        return 0x3FF0000000000000ull;
    m = (a & CF_F64_FRACTION) | CF_F64_HIDDEN;
    t = cf_wide_from((cf_int64)m, (unsigned int)(e - CF_F64_BIAS - 52 + 116)); /* Q116, exact */
    if ((cf_int64)a < 0)
        t = cf_wide_neg(t);
    return cf_xf_to_f64(0, cf_exp_core(t));
}

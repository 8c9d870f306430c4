/* e^a for binary32, from the exponential's core: correctly rounded but for the rarest ties. */
#include "mathcore.h"

cf_uint32 expf(cf_uint32 a);

cf_uint32 expf(cf_uint32 a)
{
    cf_wide t;
    int e = cf_f32_exponent(a);
    if (e >= CF_F32_BIAS + 7) { /* |a| >= 128, infinities and NaNs */
        if (cf_f32_is_nan(a))
            return CF_F32_NAN;
        return (cf_int32)a < 0 ? 0 : CF_F32_INF;
    }
    if (e < CF_F32_BIAS - 25) /* e^a within half an ulp of 1 */
        return 0x3F800000u;
    t = cf_wide_from((cf_int64)(cf_f32_fraction(a) | 0x00800000u), (unsigned int)(e - CF_F32_BIAS - 23 + 116));
    if ((cf_int32)a < 0)
        t = cf_wide_neg(t);
    return cf_xf_to_f32(0, cf_exp_core(t));
}

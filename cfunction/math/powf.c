/* pow for binary32: the power's core on the values made exact binary64, rounded once to binary32. */
#include "mathcore.h"

cf_uint32 powf(cf_uint32 x, cf_uint32 y);

cf_uint32 powf(cf_uint32 x, cf_uint32 y)
{
    cf_xf value;
    cf_uint64 bits;
    if (cf_pow_core(cf_f64_from_f32(x), cf_f64_from_f32(y), &value, &bits))
        return cf_f32_from_exact_f64(bits);
    return cf_xf_to_f32(cf_high(bits) & CF_F32_SIGN, value);
}

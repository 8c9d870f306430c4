/* The int i as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatsisf(cf_int32 i);

cf_uint32 __floatsisf(cf_int32 i)
{
    cf_uint32 sign = (cf_uint32)i & CF_F32_SIGN;
    cf_uint32 m = sign ? 0 - (cf_uint32)i : (cf_uint32)i;
    int shift;
    if (m == 0)
        return 0;
    shift = __builtin_clz(m);
    return cf_f32_round_pack_top(sign, CF_F32_BIAS + 31 - shift, m << shift);
}

/* The int i as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatsisf(cf_int32 i);

cf_uint32 __floatsisf(cf_int32 i)
{
    cf_uint32 sign = (cf_uint32)i & CF_F32_SIGN;
    return cf_f32_from_u32(sign, sign ? 0 - (cf_uint32)i : (cf_uint32)i);
}

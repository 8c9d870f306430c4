/* The int i as binary64 (always exact). */
#include "softfloat.h"

cf_uint64 __floatsidf(cf_int32 i);

cf_uint64 __floatsidf(cf_int32 i)
{
    cf_uint32 sign = (cf_uint32)i & CF_F32_SIGN;
    return cf_f64_from_u32(sign, sign ? 0 - (cf_uint32)i : (cf_uint32)i);
}

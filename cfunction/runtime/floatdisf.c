/* The long long i as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatdisf(cf_int64 i);

cf_uint32 __floatdisf(cf_int64 i)
{
    return cf_f32_from_u64(cf_high((cf_uint64)i) & CF_F32_SIGN, cf_magnitude(i));
}

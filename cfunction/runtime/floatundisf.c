/* The unsigned long long u as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatundisf(cf_uint64 u);

cf_uint32 __floatundisf(cf_uint64 u)
{
    return cf_f32_from_u64(0, u);
}

/* The unsigned int u as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatunsisf(cf_uint32 u);

cf_uint32 __floatunsisf(cf_uint32 u)
{
    return cf_f32_from_u32(0, u);
}

/* The unsigned int u as binary64 (always exact). */
#include "softfloat.h"

cf_uint64 __floatunsidf(cf_uint32 u);

cf_uint64 __floatunsidf(cf_uint32 u)
{
    return cf_f64_from_u32(0, u);
}

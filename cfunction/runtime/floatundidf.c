/* The unsigned long long u as binary64, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint64 __floatundidf(cf_uint64 u);

cf_uint64 __floatundidf(cf_uint64 u)
{
    return cf_f64_from_u64(0, u);
}

/* a - b in binary64: a + (-b). */
#include "softfloat.h"

cf_uint64 __subdf3(cf_uint64 a, cf_uint64 b);

cf_uint64 __subdf3(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_add(a, b ^ CF_F64_SIGN);
}

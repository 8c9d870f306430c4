/* The long long i as binary64, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint64 __floatdidf(cf_int64 i);

cf_uint64 __floatdidf(cf_int64 i)
{
    return cf_f64_from_u64((cf_uint64)i & CF_F64_SIGN, cf_magnitude(i));
}

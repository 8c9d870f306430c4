/* binary64 to long long: truncated toward zero, saturated out of range, 0 for a NaN. */
#include "softfloat.h"

cf_int64 __fixdfdi(cf_uint64 a);

cf_int64 __fixdfdi(cf_uint64 a)
{
    int saturated;
    cf_uint64 m = cf_f64_integer_part(a, 63, &saturated);
    if (saturated)
        return (cf_int64)a < 0 ? (cf_int64)CF_F64_SIGN : (cf_int64)~CF_F64_SIGN;
    return (cf_int64)a < 0 ? (cf_int64)(0 - m) : (cf_int64)m;
}

/* binary64 to int: truncated toward zero, saturated to INT_MIN or INT_MAX out of range, 0 for a NaN. */
#include "softfloat.h"

cf_int32 __fixdfsi(cf_uint64 a);

cf_int32 __fixdfsi(cf_uint64 a)
{
    int saturated;
    cf_uint32 m = (cf_uint32)cf_f64_integer_part(a, 31, &saturated);
    if (saturated)
        return (cf_int64)a < 0 ? (cf_int32)0x80000000u : 0x7FFFFFFF;
    return (cf_int64)a < 0 ? -(cf_int32)m : (cf_int32)m;
}

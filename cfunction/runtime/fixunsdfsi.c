/* binary64 to unsigned int: truncated toward zero, saturated to 0 or UINT_MAX out of range, 0 for a NaN. */
#include "softfloat.h"

cf_uint32 __fixunsdfsi(cf_uint64 a);

cf_uint32 __fixunsdfsi(cf_uint64 a)
{
    int saturated;
    cf_uint32 m = (cf_uint32)cf_f64_integer_part(a, 32, &saturated);
    if ((cf_int64)a < 0) /* negative, or -0: below 1 in magnitude truncates to 0 anyway */
        return 0;
    return saturated ? 0xFFFFFFFFu : m;
}

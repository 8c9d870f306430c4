/* binary64 to unsigned long long: truncated toward zero, saturated out of range, 0 for a NaN. */
#include "softfloat.h"

cf_uint64 __fixunsdfdi(cf_uint64 a);

cf_uint64 __fixunsdfdi(cf_uint64 a)
{
    int saturated;
    cf_uint64 m = cf_f64_integer_part(a, 64, &saturated);
    if ((cf_int64)a < 0)
        return 0;
    return saturated ? ~(cf_uint64)0 : m;
}

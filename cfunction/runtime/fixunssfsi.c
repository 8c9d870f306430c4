/* binary32 to unsigned int: truncated toward zero, saturated to 0 or UINT_MAX out of range, 0 for a NaN. */
#include "softfloat.h"

cf_uint32 __fixunssfsi(cf_uint32 a);

cf_uint32 __fixunssfsi(cf_uint32 a)
{
    int saturated;
    cf_uint32 m = (cf_uint32)cf_f32_integer_part(a, 32, &saturated);
    if ((cf_int32)a < 0) /* negative, or -0: below 1 in magnitude truncates to 0 anyway */
        return 0;
    return saturated ? 0xFFFFFFFFu : m;
}

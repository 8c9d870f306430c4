/* binary32 to long long: truncated toward zero, saturated out of range, 0 for a NaN. */
#include "softfloat.h"

cf_int64 __fixsfdi(cf_uint32 a);

cf_int64 __fixsfdi(cf_uint32 a)
{
    int saturated;
    cf_uint64 m;
    int e = cf_f32_exponent(a);
    if ((unsigned int)(e - CF_F32_BIAS) < 23) { /* 1 <= |a| < 2^23: a 32-bit integer part */
        cf_uint32 r = (cf_f32_fraction(a) | 0x00800000) >> (CF_F32_BIAS + 23 - e);
        return (cf_int32)a < 0 ? -(cf_int64)r : (cf_int64)r;
    }
    m = cf_f32_integer_part(a, 63, &saturated);
    if (saturated)
        return (cf_int32)a < 0 ? (cf_int64)CF_F64_SIGN : (cf_int64)~CF_F64_SIGN;
    return (cf_int32)a < 0 ? (cf_int64)(0 - m) : (cf_int64)m;
}

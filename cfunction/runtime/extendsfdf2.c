/* binary32 to binary64 (always exact; a NaN becomes the default NaN). */
#include "softfloat.h"

cf_uint64 __extendsfdf2(cf_uint32 a);

cf_uint64 __extendsfdf2(cf_uint32 a)
{
    cf_uint64 sign = cf_join(a & CF_F32_SIGN, 0);
    cf_uint32 m;
    int e;
    if (cf_f32_exponent(a) == 0xFF)
        return cf_f32_fraction(a) ? CF_F64_NAN : sign | CF_F64_INF;
    if (cf_f32_magnitude(a) == 0)
        return sign;
    m = cf_f32_unpack(a, &e); /* hidden bit at bit 23 */
    return sign + ((cf_uint64)(cf_uint32)(e - CF_F32_BIAS + CF_F64_BIAS - 1) << 52) + ((cf_uint64)m << 29);
}

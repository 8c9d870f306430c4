/* binary64 to binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __truncdfsf2(cf_uint64 a);

cf_uint32 __truncdfsf2(cf_uint64 a)
{
    cf_uint32 sign = cf_high(a) & CF_F32_SIGN;
    int e = cf_f64_exponent(a);
    cf_uint64 m;
    if (e == 0x7FF)
        return (a & CF_F64_FRACTION) ? CF_F32_NAN : sign | CF_F32_INF;
    if (cf_f64_magnitude(a) == 0)
        return sign;
    if (e == 0) /* a binary64 subnormal is far below the smallest binary32 one */
        return sign;
    /* The 53-bit significand with its leading one at bit 30 (22 bits into the sticky bit). */
    m = (a & CF_F64_FRACTION) | CF_F64_HIDDEN;
    return cf_f32_round_pack(sign, e - CF_F64_BIAS + CF_F32_BIAS,
                             (cf_uint32)(m >> 22) | ((cf_low(m) & 0x3FFFFF) != 0));
}

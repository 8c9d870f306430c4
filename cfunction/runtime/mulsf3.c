/* a * b in binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __mulsf3(cf_uint32 a, cf_uint32 b);

cf_uint32 __mulsf3(cf_uint32 a, cf_uint32 b)
{
    cf_uint32 sign = (a ^ b) & CF_F32_SIGN;
    cf_uint32 ma, mb, m;
    cf_uint64 product;
    int ea, eb, e;
    ea = cf_f32_exponent(a);
    eb = cf_f32_exponent(b);
    if ((unsigned int)(ea - 1) < 0xFE && (unsigned int)(eb - 1) < 0xFE) { /* both normal */
        ma = (a << 8) | 0x80000000; /* leading one at bit 31 */
        mb = (b << 8) | 0x80000000;
    } else {
        if (ea == 0xFF || eb == 0xFF) {
            /* NaN, or infinity: inf * 0 is invalid, inf * x is inf. */
            if (cf_f32_is_nan(a) || cf_f32_is_nan(b) || cf_f32_magnitude(a) == 0 || cf_f32_magnitude(b) == 0)
                return CF_F32_NAN;
            return sign | CF_F32_INF;
        }
        if (cf_f32_magnitude(a) == 0 || cf_f32_magnitude(b) == 0)
            return sign;
        ma = cf_f32_unpack(a, &ea) << 8;
        mb = cf_f32_unpack(b, &eb) << 8;
    }
    /* The product's leading one is at bit 62 or 63: its high word at 30 or 31, the low sticky. */
    product = (cf_uint64)ma * mb;
    m = cf_high(product) | (cf_low(product) != 0);
    e = ea + eb - CF_F32_BIAS;
    if ((cf_int32)m < 0) {
        m = (m >> 1) | (m & 1);
        ++e;
    }
    return cf_f32_round_pack(sign, e, m);
}

/*
 * a * b in binary64 for the cases that __muldf3's fast path (muldf3.S) leaves: zeros,
 * subnormals, infinities and NaNs among the operands, and results outside the normal range.
 *
 * The 53-bit significands, shifted up to bit 63, are multiplied in four
 * 32 x 32 products; the high 64 bits of the 128-bit product are the result's
 * significand and the low 64 fold into its sticky bit.
 */
#include "softfloat.h"

cf_uint64 __cf_muldf3_general(cf_uint64 a, cf_uint64 b);

cf_uint64 __cf_muldf3_general(cf_uint64 a, cf_uint64 b)
{
    cf_uint64 sign = (a ^ b) & CF_F64_SIGN;
    cf_uint64 ma, mb, low, middle, high;
    cf_uint32 a1, a0, b1, b0;
    int ea, eb, e;
    if (cf_f64_exponent(a) == 0x7FF || cf_f64_exponent(b) == 0x7FF) {
        if (cf_f64_is_nan(a) || cf_f64_is_nan(b) || cf_f64_magnitude(a) == 0 || cf_f64_magnitude(b) == 0)
            return CF_F64_NAN;
        return sign | CF_F64_INF;
    }
    if (cf_f64_magnitude(a) == 0 || cf_f64_magnitude(b) == 0)
        return sign;
    ma = cf_f64_unpack(a, &ea) << 11;
    mb = cf_f64_unpack(b, &eb) << 11;
    a1 = cf_high(ma);
    a0 = cf_low(ma);
    b1 = cf_high(mb);
    b0 = cf_low(mb);
    low = (cf_uint64)a0 * b0;
    middle = (cf_uint64)a1 * b0;
    high = (cf_uint64)a1 * b1;
    {
        cf_uint64 cross = (cf_uint64)a0 * b1;
        cf_uint64 sum = (low >> 32) + cf_low(middle) + cf_low(cross); /* bits 32..95, at most 34 bits */
        high += (middle >> 32) + (cross >> 32) + (sum >> 32);
        high |= (cf_low(sum) | cf_low(low)) != 0;
    }
    e = ea + eb - CF_F64_BIAS;
    if ((cf_int64)high < 0) {
        high = (high >> 1) | (high & 1);
        ++e;
    }
    return cf_f64_round_pack(sign, e, high);
}

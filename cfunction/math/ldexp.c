/*
 * a * 2^n, rounded once when the result is subnormal; past the range it
 * overflows to +-inf or underflows to +-0. Zeros and infinities are
 * returned as they are, a NaN as the default NaN.
 */
#include "mathcore.h"

cf_uint64 ldexp(cf_uint64 a, int n);

cf_uint64 ldexp(cf_uint64 a, int n)
{
    int e;
    cf_uint64 m;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (cf_f64_magnitude(a) == 0 || cf_f64_exponent(a) == 0x7FF)
        return a;
    m = cf_f64_unpack(a, &e);
    if (n > 4000) /* beyond any exponent: the same as 4000, and no overflow of e + n */
        n = 4000;
    if (n < -4000)
        n = -4000;
    return cf_f64_round_pack(cf_f64_sign(a), e + n, m << 10);
}

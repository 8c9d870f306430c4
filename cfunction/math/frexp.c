/*
 * a as m * 2^e with |m| in [1/2, 1): returns m and writes e. Zeros and
 * infinities are returned as they are, a NaN as the default NaN, with e 0.
 */
#include "mathcore.h"

cf_uint64 frexp(cf_uint64 a, int *exponent);

cf_uint64 frexp(cf_uint64 a, int *exponent)
{
    int e;
    cf_uint64 m;
    *exponent = 0;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (cf_f64_magnitude(a) == 0 || cf_f64_exponent(a) == 0x7FF)
        return a;
    m = cf_f64_unpack(a, &e); /* subnormals normalised */
    *exponent = e - (CF_F64_BIAS - 1);
    return cf_f64_sign(a) | ((cf_uint64)(CF_F64_BIAS - 1) << 52) | (m & CF_F64_FRACTION);
}

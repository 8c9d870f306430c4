/* The hyperbolic cosine, faithfully rounded and almost always correctly; even, overflowing to inf past 710.47. */
#include "mathcore.h"

cf_uint64 cosh(cf_uint64 a);

cf_uint64 cosh(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf c;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: cosh(a) rounds to 1 */
        return 0x3FF0000000000000ull;
    if (magnitude >= 0x4090000000000000ull)
        return CF_F64_INF;
    cf_hyperbolic_core(magnitude, 0, &c);
    return cf_xf_to_f64(0, c);
}

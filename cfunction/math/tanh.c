/* The hyperbolic tangent, faithfully rounded and almost always correctly: sinh / cosh, +-1 from 22 on. */
#include "mathcore.h"

cf_uint64 tanh(cf_uint64 a);

cf_uint64 tanh(cf_uint64 a)
{
    cf_uint64 magnitude = cf_f64_magnitude(a);
    cf_xf s, c;
    if (cf_f64_is_nan(a))
        return CF_F64_NAN;
    if (magnitude < 0x3E40000000000000ull) /* below 2^-27: tanh(a) rounds to a */
        return a;
    if (magnitude >= 0x4036000000000000ull) /* 22 and above: within 2^-63 of 1 */
        return cf_f64_sign(a) | 0x3FF0000000000000ull;
    cf_hyperbolic_core(magnitude, &s, &c);
    return cf_xf_to_f64(cf_f64_sign(a), cf_xf_div(s, c));
}

/* cosh for binary32: the binary64 path on the exact binary64 value, rounded once to binary32. */
#include "mathcore.h"

cf_uint32 coshf(cf_uint32 a);

cf_uint32 coshf(cf_uint32 a)
{
    cf_uint32 magnitude = cf_f32_magnitude(a), sign = a & CF_F32_SIGN;
    cf_xf s, c;
    if (cf_f32_is_nan(a))
        return CF_F32_NAN;
    (void)s;
    (void)sign;
    if (magnitude < 0x39800000u) /* below 2^-12: coshf(a) rounds to 1 */
        return 0x3F800000u;
    if (magnitude >= 0x44800000u)
        return CF_F32_INF;
    cf_hyperbolic_core(cf_f64_from_f32(magnitude), 0, &c);
    return cf_xf_to_f32(0, c);
}

/*
 * x to the power y (BASIC's ^), faithfully rounded and almost always
 * correctly, with C's special values: pow(x, +-0) and pow(1, y) are 1 even
 * for a NaN; a negative x takes only integral y (the sign from an odd one),
 * others give a NaN; zeros and infinities as the limits, signed for odd
 * integral y.
 */
#include "mathcore.h"

cf_uint64 pow(cf_uint64 x, cf_uint64 y);

cf_uint64 pow(cf_uint64 x, cf_uint64 y)
{
    cf_xf value;
    cf_uint64 bits;
    if (cf_pow_core(x, y, &value, &bits))
        return bits;
    return cf_xf_to_f64(bits, value);
}

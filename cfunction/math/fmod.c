/*
 * The remainder of x / y with the quotient truncated: exact, with x's sign.
 * fmod(+-0, y) is +-0, fmod(x, +-inf) is x, an infinite x or a zero y gives
 * a NaN.
 *
 * The significand of x is reduced modulo y's one bit of the exponents'
 * difference at a time (shift, compare, subtract), as in long division.
 */
#include "mathcore.h"

cf_uint64 fmod(cf_uint64 x, cf_uint64 y);

cf_uint64 fmod(cf_uint64 x, cf_uint64 y)
{
    cf_uint64 sign = cf_f64_sign(x), ax = cf_f64_magnitude(x), ay = cf_f64_magnitude(y);
    cf_uint64 r, my;
    int ex, ey, shift;
    if (ax >= CF_F64_INF || ay > CF_F64_INF || ay == 0)
        return CF_F64_NAN;
    if (ax < ay) /* y infinite, x zero, or simply |x| < |y| */
        return x;
    r = cf_f64_unpack(ax, &ex);
    my = cf_f64_unpack(ay, &ey);
    for (; ex > ey; --ex) {
        if (r >= my)
            r -= my;
        r <<= 1;
    }
    if (r >= my)
        r -= my;
    if (r == 0)
        return sign;
    /* r * 2^(ey - 1075), exact: leading one to bit 52, subnormal when the exponent is too small. */
    shift = cf_clz64(r) - 11;
    r = cf_shift_left(r, (unsigned int)shift);
    ey -= shift;
    if (ey <= 0)
        return sign | cf_shift_right(r, (unsigned int)(1 - ey));
    return sign | (((cf_uint64)(cf_uint32)ey << 52) + (r & CF_F64_FRACTION));
}

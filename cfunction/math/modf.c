/*
 * a's integral part (written to *integral) and its fractional part (the
 * result), both with a's sign and exact: modf(+-inf) is +-0 with +-inf, a
 * NaN gives the default NaN twice.
 */
#include "mathcore.h"

cf_uint64 modf(cf_uint64 a, cf_uint64 *integral);

cf_uint64 modf(cf_uint64 a, cf_uint64 *integral)
{
    int e = cf_f64_exponent(a);
    cf_uint64 fraction, rest;
    int shift;
    if (cf_f64_is_nan(a)) {
        *integral = CF_F64_NAN;
        return CF_F64_NAN;
    }
    if (e >= CF_F64_BIAS + 52) { /* integral already, infinities too */
        *integral = a;
        return cf_f64_sign(a);
    }
    if (e < CF_F64_BIAS) { /* |a| < 1 */
        *integral = cf_f64_sign(a);
        return a;
    }
    fraction = cf_shift_right(CF_F64_FRACTION, (unsigned int)(e - CF_F64_BIAS)); /* below the units */
    *integral = a & ~fraction;
    rest = a & fraction;
    if (rest == 0)
        return cf_f64_sign(a);
    /* rest * 2^(e - 1075), normalised: exact, and never subnormal (e >= 1023). */
    shift = cf_clz64(rest) - 11;
    return cf_f64_sign(a) | (((cf_uint64)(cf_uint32)(e - shift) << 52) + (cf_shift_left(rest, (unsigned int)shift) & CF_F64_FRACTION));
}

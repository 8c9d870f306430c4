/*
 * The power's special cases and exact results, shared by pow's core and powf: C's special values
 * (pow(x, +-0) and pow(1, y) are 1 even for a NaN, a negative x with a power that is not an
 * integer a NaN, zeros and infinities as the limits, signed for odd integral y), and the powers
 * that are exact.
 */
#include "mathcore.h"

/* 2 when y is an even integer, 1 when odd, 0 when not an integer (y finite, not zero). */
CF_INLINE int cf_integer_kind(cf_uint64 y)
{
    int e = cf_f64_exponent(y);
    cf_uint64 units;
    if (e >= CF_F64_BIAS + 53)
        return 2;
    if (e < CF_F64_BIAS)
        return 0;
    units = cf_shift_left(1, (unsigned int)(CF_F64_BIAS + 52 - e)); /* the units bit */
    if (y & (units - 1))
        return 0;
    return ((y | CF_F64_HIDDEN) & units) ? 1 : 2;
}

/* The special results are exact: one, zeros, infinities and NaN, as C has them. */
#define CF_POW_EXACT(result) \
    do {                     \
        *bits = (result);    \
        return 1;            \
    } while (0)

int cf_pow_special(cf_uint64 x, cf_uint64 y, cf_xf *value, cf_uint64 *bits)
{
    cf_uint64 sign = 0, ax = cf_f64_magnitude(x), ay = cf_f64_magnitude(y);
    int kind;
    if (ay == 0 || x == 0x3FF0000000000000ull)
        CF_POW_EXACT(0x3FF0000000000000ull);
    if (cf_f64_is_nan(x) || cf_f64_is_nan(y))
        CF_POW_EXACT(CF_F64_NAN);
    if (ay == CF_F64_INF) {
        if (ax == 0x3FF0000000000000ull) /* pow(-1, +-inf) */
            CF_POW_EXACT(0x3FF0000000000000ull);
        CF_POW_EXACT(((ax < 0x3FF0000000000000ull) == ((cf_int64)y < 0)) ? CF_F64_INF : 0);
    }
    kind = cf_integer_kind(y);
    if ((cf_int64)x < 0) {
        if (kind == 1)
            sign = CF_F64_SIGN;
        else if (kind == 0 && ax != CF_F64_INF && ax != 0)
            CF_POW_EXACT(CF_F64_NAN); /* a negative number to a power that is not an integer */
    }
    if (ax == 0 || ax == CF_F64_INF) /* 0 and inf to the power y: 0 or inf, its sign for odd y */
        CF_POW_EXACT(sign | (((ax == 0) == ((cf_int64)y < 0)) ? CF_F64_INF : 0));

    if (kind != 0 && ay <= 0x4050000000000000ull) {
        /*
         * An integral |y| <= 64 of an x whose odd part's power fits in 64 bits (or of a power of
         * two): the result exactly, so that one lying halfway between two binary64 values (10^23,
         * 3^34, 2^-1075) rounds to even as it must.
         */
        int ex, n = (int)cf_shift_right((ay & CF_F64_FRACTION) | CF_F64_HIDDEN,
                                       (unsigned int)(CF_F64_BIAS + 52 - cf_f64_exponent(ay)));
        cf_uint64 m = cf_f64_unpack(ax, &ex), p = 1;
        int zeros = __builtin_ctz(cf_low(m) ? cf_low(m) : cf_high(m)) + (cf_low(m) ? 0 : 32);
        int width;
        m = cf_shift_right(m, (unsigned int)zeros); /* odd */
        width = 64 - cf_clz64(m);
        if (m == 1 || ((cf_int64)y > 0 && width * n <= 64)) {
            int i;
            for (i = 0; i < n && m != 1; ++i) /* below 2^64 all the way: no carry out */
                p = (cf_uint64)cf_low(p) * cf_low(m) +
                    ((cf_uint64)(cf_high(p) * cf_low(m) + cf_low(p) * cf_high(m)) << 32);
            cf_xf exact = cf_xf_make(p, (ex - CF_F64_BIAS - 52 + zeros) * ((cf_int64)y < 0 ? -n : n) + 63);
            value->m = exact.m; /* field by field: a struct copy could call memcpy */
            value->e = exact.e;
            *bits = sign;
            return 2;
        }
    }
    *bits = sign;
    return 0;
}

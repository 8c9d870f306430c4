/*
 * Reduction by pi/2, exact to the last bit for every finite argument
 * (Payne-Hanek): a = n * pi/2 + r with |r| <= pi/4.
 *
 * With a = m * 2^E (m the 53-bit significand), a * 2/pi is taken modulo 4:
 * the bits of 2/pi worth more than 2^(2 - E) only add multiples of 4, so a
 * window of 224 bits of 2/pi starting just below them, times m, gives n mod 4
 * and the fraction to 128 bits with an error below 2^-190 of the window. The
 * fraction of an argument nearest to a multiple of pi/2 (about 2^-61 for
 * binary64) keeps more than 64 significant bits, so r is right to its last
 * bit after the product with pi/2.
 */
#include "mathcore.h"

int cf_reduce_pio2(cf_uint64 a, cf_xf *r)
{
    const unsigned int *window;
    cf_uint32 p[9], ml, mh, carry;
    cf_wide y;
    int e = cf_f64_exponent(a) - 1075; /* a = m * 2^e */
    int first = e < 2 ? 0 : (e - 2) >> 5;
    int b = 32 * first + 224 - e; /* the bit of the product worth 2^0 */
    int low, word, shift, i, quadrant;
    cf_uint64 m = (a & CF_F64_FRACTION) | CF_F64_HIDDEN;
    ml = cf_low(m);
    mh = cf_high(m);
    window = cf_two_over_pi() + first; /* window[0] is the most significant word */

    /* p = m * window, nine words, least significant first. */
    carry = 0;
    for (i = 0; i < 7; ++i) {
        cf_uint64 t = (cf_uint64)window[6 - i] * ml + carry;
        p[i] = cf_low(t);
        carry = cf_high(t);
    }
    p[7] = carry;
    p[8] = 0;
    carry = 0;
    for (i = 0; i < 7; ++i) {
        cf_uint64 t = (cf_uint64)window[6 - i] * mh + p[i + 1] + carry;
        p[i + 1] = cf_low(t);
        carry = cf_high(t);
    }
    p[8] = carry;

    /* The two bits above the point, and the 128 below it as a signed fraction in [-1/2, 1/2). */
    quadrant = (int)(cf_shift_right(cf_join(p[(b + 1) >> 5], p[b >> 5]), (unsigned int)(b & 31)) & 3);
    low = b - 128;
    word = low >> 5;
    shift = low & 31;
    if (shift == 0) {
        y.lo = cf_join(p[word + 1], p[word]);
        y.hi = cf_join(p[word + 3], p[word + 2]);
    } else {
        y.lo = cf_join((p[word + 1] >> shift) | (p[word + 2] << (32 - shift)),
                       (p[word] >> shift) | (p[word + 1] << (32 - shift)));
        y.hi = cf_join((p[word + 3] >> shift) | (p[word + 4] << (32 - shift)),
                       (p[word + 2] >> shift) | (p[word + 3] << (32 - shift)));
    }
    if (cf_wide_negative(y)) { /* the fraction is above 1/2: the next multiple, from below */
        quadrant = (quadrant + 1) | 4;
        y = cf_wide_neg(y);
    }
    /* r = fraction * pi/2. */
    {
        cf_xf pio2;
        pio2.m = 0xC90FDAA22168C235ull;
        pio2.e = 0;
        *r = cf_xf_mul(cf_wide_normalize(y, 128), pio2);
    }
    return quadrant & 7;
}

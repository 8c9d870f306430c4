/*
 * Reduction by pi/2 for binary32, exact to the last bit for every finite
 * argument: as cf_reduce_pio2 with a 24-bit significand and a window of 128
 * bits of 2/pi, which gives n mod 4 and 64 bits of the fraction (the
 * fraction of the binary32 argument nearest to a multiple of pi/2 keeps more
 * than 30 of them).
 */
#include "mathcore.h"

int cf_reduce_pio2f(cf_uint32 a, cf_xf *r)
{
    const unsigned int *window;
    cf_uint32 p[5], carry, m;
    cf_uint64 y;
    int e = cf_f32_exponent(a) - 150; /* a = m * 2^e */
    int first = e < 2 ? 0 : (e - 2) >> 5;
    int b = 32 * first + 128 - e; /* the bit of the product worth 2^0 */
    int low, word, shift, i, quadrant;
    m = cf_f32_fraction(a) | 0x00800000u;
    window = cf_two_over_pi() + first;
    carry = 0;
    for (i = 0; i < 4; ++i) {
        cf_uint64 t = (cf_uint64)window[3 - i] * m + carry;
        p[i] = cf_low(t);
        carry = cf_high(t);
    }
    p[4] = carry;
    quadrant = (int)(cf_shift_right(cf_join(p[(b + 1) >> 5], p[b >> 5]), (unsigned int)(b & 31)) & 3);
    low = b - 64;
    word = low >> 5;
    shift = low & 31;
    y = cf_join(p[word + 1], p[word]);
    if (shift != 0)
        y = cf_join((p[word + 1] >> shift) | (p[word + 2] << (32 - shift)), (p[word] >> shift) | (p[word + 1] << (32 - shift)));
    if ((cf_int64)y < 0) {
        quadrant = (quadrant + 1) | 4;
        y = 0 - y;
    }
    {
        cf_xf pio2;
        pio2.m = 0xC90FDAA22168C235ull;
        pio2.e = 0;
        *r = cf_xf_mul(cf_xf_make(y, -1), pio2); /* y is Q64 */
    }
    return quadrant & 7;
}

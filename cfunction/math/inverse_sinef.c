/*
 * asinf and acosf: the angle of the point (sqrt(1 - a^2), a), or (a,
 * sqrt(1 - a^2)), by the method of the binary32 arctangent. 1 - a^2 is exact
 * in 64 bits (a has 24 significant bits), its root is good to 2^-63, and the
 * quotients are taken on 40-bit significands with a full division: more
 * than binary32 needs, in far less code than the binary64 path.
 */
#include "mathcore.h"

/*
 * The tables of atanf's core, again: a call into that member would bring its code along, and
 * the tables kept apart from the code that reads them cost atanf the registers GCC saves
 * around a call it cannot see into.
 */
/* (atan(u) / u - 1) / u^2 in z = u^2: degree 2 on [0, 0.00118164], Q63, error 2^-37.3 */
CF_MATH_TABLE(cf_inverse_sinef_coefficients,
              0x587A6C2A, 0xD5555555, 0x74E4E3A7, 0x199998DE, 0xD78CE0FD, 0xEDBD4DAF)

/* atan(j / 16), Q61 */
CF_MATH_TABLE(cf_inverse_sinef_steps,
              0x00000000, 0x00000000, 0x72CFDE9C, 0x01FF55BB, 0x5585EDB9, 0x03FAB753,
              0xF396C08A, 0x05EE5ED2, 0x4B203759, 0x07D6DD7E, 0x83F5E5E7, 0x09B13B9B,
              0xF26F7847, 0x0B7B0CA0, 0xE611FE5B, 0x0D327761, 0xB0DDA7B4, 0x0ED63382,
              0xDB30CFC5, 0x10657E94, 0xDEFEB3F3, 0x11E00BAB, 0xCE37BB44, 0x1345F01C,
              0x269EE125, 0x14978FA3, 0x169B1810, 0x15D58987, 0x784633CE, 0x1700A7C5,
              0x158A4CC8, 0x1819D0B7, 0x442D1847, 0x1921FB54)

/* quarters * pi/2 -+ atan(a / b) for 0 < a <= b, rounded to binary32, with sign. */
static cf_uint32 cf_inverse_sinef_angle(cf_xf a, cf_xf b, int quarters, int subtract, cf_uint32 sign)
{
    cf_xf u = a, t;
    int d = a.e - b.e, j = 0, negative = 0;
    cf_int64 sum;
    if (d >= -6) {
        cf_uint32 q = cf_high(a.m) / (cf_uint32)(b.m >> 48); /* (a / b) 2^16 */
        j = (int)((q + (1u << (11 - d))) >> (12 - d));
    }
    if (j == 0) {
        u = cf_xf_div(a, b);
    } else {
        /* 16 a - j b and 16 b + j a on 40-bit significands and a common last place: below 2^60. */
        int low = (a.e < b.e ? a.e : b.e) - 8;
        cf_uint64 ma = a.m >> 24, mb = b.m >> 24;
        cf_int64 n = (cf_int64)cf_shift_left(ma * 16, (unsigned int)(a.e - low)) -
                     (cf_int64)cf_shift_left(mb * (cf_uint32)j, (unsigned int)(b.e - low));
        cf_uint64 den = cf_shift_left(mb * 16, (unsigned int)(b.e - low)) +
                        cf_shift_left(ma * (cf_uint32)j, (unsigned int)(a.e - low));
        if (n < 0) {
            n = -n;
            negative = 1;
        }
        u.m = 0;
        if (n != 0)
            u = cf_xf_div(cf_xf_make((cf_uint64)n, 0), cf_xf_make(den, 0));
    }
    t = u;
    if (u.m != 0) {
        int shift = -2 * u.e - 2;
        cf_uint64 z = cf_mulhi_fast(u.m, u.m);
        cf_int64 p;
        z = shift >= 64 ? 0 : cf_shift_right(z, (unsigned int)shift);
        p = cf_mulhi_su(cf_horner_u(cf_inverse_sinef_coefficients(), 3, z), z);
        t = cf_xf_make(cf_mulhi_fast(u.m, ((cf_uint64)1 << 63) + (cf_uint64)p), u.e + 1);
    }
    if (quarters == 0 && j == 0)
        return cf_xf_to_f32(sign, t);
    sum = (cf_int64)cf_table64(cf_inverse_sinef_steps(), j); /* Q61 */
    if (t.m != 0 && 2 - t.e < 64) {
        cf_int64 part = (cf_int64)cf_shift_right(t.m, (unsigned int)(2 - t.e));
        sum += negative ? -part : part;
    }
    if (subtract)
        sum = -sum;
    sum += quarters * 0x3243F6A8885A308Dll;
    if (sum < 0) {
        sum = -sum;
        sign ^= CF_F32_SIGN;
    }
    return cf_xf_to_f32(sign, cf_xf_make((cf_uint64)sum, 2));
}

cf_uint32 cf_inverse_sinef(cf_uint32 a, int acos, int negative)
{
    cf_uint32 m = cf_f32_fraction(a) | 0x00800000u;
    int s = CF_F32_BIAS + 23 - cf_f32_exponent(a); /* a = m * 2^-s, s >= 24 */
    cf_uint64 square = (cf_uint64)m * m, w;
    cf_xf x = cf_xf_from_f32(a), c;
    if (2 * s <= 63) {
        w = cf_shift_left(1, (unsigned int)(2 * s)) - square;
        c = cf_xf_sqrt(cf_xf_make(w, 63 - 2 * s));
    } else {
        w = 0 - cf_shift_right(square, (unsigned int)(2 * s - 64)); /* Q64 */
        if (w == 0) { /* 1 - a^2 rounds to 1 */
            c.m = (cf_uint64)1 << 63;
            c.e = 0;
        } else {
            c = cf_xf_sqrt(cf_xf_make(w, -1));
        }
    }
    if (!acos) {
        cf_uint32 sign = negative ? CF_F32_SIGN : 0;
        if (x.e < c.e || (x.e == c.e && x.m <= c.m))
            return cf_inverse_sinef_angle(x, c, 0, 0, sign);
        return cf_inverse_sinef_angle(c, x, 1, 1, sign);
    }
    if (c.e < x.e || (c.e == x.e && c.m <= x.m))
        return cf_inverse_sinef_angle(c, x, negative ? 2 : 0, negative, 0);
    return cf_inverse_sinef_angle(x, c, 1, !negative, 0);
}

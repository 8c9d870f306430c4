/*
 * The arctangent's core for binary32, shared by atanf and atan2f: the
 * method of cf_atan_core (atan(a / b) = atan(j / 16) + atan(u), u exact up
 * to one division) with 24-bit significands, so that the numerator and the
 * denominator are exact in 64 bits, a polynomial of degree 2, and the sum
 * in Q61.
 */
#include "mathcore.h"

/* (atan(u) / u - 1) / u^2 in z = u^2: degree 2 on [0, 0.00118164], Q63, error 2^-37.3 */
CF_MATH_TABLE(cf_atanf_coefficients,
              0x587A6C2A, 0xD5555555, 0x74E4E3A7, 0x199998DE, 0xD78CE0FD, 0xEDBD4DAF)

/* atan(j / 16), Q61 */
CF_MATH_TABLE(cf_atanf_steps,
              0x00000000, 0x00000000, 0x72CFDE9C, 0x01FF55BB, 0x5585EDB9, 0x03FAB753,
              0xF396C08A, 0x05EE5ED2, 0x4B203759, 0x07D6DD7E, 0x83F5E5E7, 0x09B13B9B,
              0xF26F7847, 0x0B7B0CA0, 0xE611FE5B, 0x0D327761, 0xB0DDA7B4, 0x0ED63382,
              0xDB30CFC5, 0x10657E94, 0xDEFEB3F3, 0x11E00BAB, 0xCE37BB44, 0x1345F01C,
              0x269EE125, 0x14978FA3, 0x169B1810, 0x15D58987, 0x784633CE, 0x1700A7C5,
              0x158A4CC8, 0x1819D0B7, 0x442D1847, 0x1921FB54)

cf_uint32 cf_atanf_core(cf_uint32 a, cf_uint32 b, int quarters, int subtract, cf_uint32 sign)
{
    cf_xf u, t;
    cf_uint64 z;
    cf_uint32 ma, mb;
    cf_int64 sum;
    int ea, eb, d, j = 0, negative = 0;
    ma = cf_f32_unpack(a, &ea);
    mb = cf_f32_unpack(b, &eb);
    d = ea - eb;
    if (d >= -6) {
        cf_uint32 q = (ma << 8) / (mb >> 8); /* (ma / mb) 2^16 */
        j = (int)((q + (1u << (11 - d))) >> (12 - d));
    }
    if (j == 0) {
        u = cf_xf_div_short(ma, mb);
        u.e += ea - eb;
    } else {
        /* 16 a - j b and 16 b + j a on a common last place: below 2^43, exact. */
        int low = (ea < eb ? ea : eb) - 8;
        cf_int64 n = (cf_int64)cf_shift_left((cf_uint64)ma * 16, (unsigned int)(ea - low)) -
                      (cf_int64)cf_shift_left((cf_uint64)mb * (cf_uint32)j, (unsigned int)(eb - low));
        cf_uint64 den = cf_shift_left((cf_uint64)mb * 16, (unsigned int)(eb - low)) +
                        cf_shift_left((cf_uint64)ma * (cf_uint32)j, (unsigned int)(ea - low));
        if (n < 0) {
            n = -n;
            negative = 1;
        }
        u.m = 0;
        u.e = 0;
        if (n != 0)
            u = cf_xf_div_short((cf_uint64)n, den);
    }
    t = u;
    if (u.m != 0) {
        int shift = -2 * u.e - 2;
        cf_int64 p;
        z = cf_mulhi_fast(u.m, u.m);
        z = shift >= 64 ? 0 : cf_shift_right(z, (unsigned int)shift);
        p = cf_mulhi_su(cf_horner_u(cf_atanf_coefficients(), 3, z), z);
        t = cf_xf_make(cf_mulhi_fast(u.m, ((cf_uint64)1 << 63) + (cf_uint64)p), u.e + 1);
    }
    if (quarters == 0 && j == 0)
        return cf_xf_to_f32(sign, t);
    /* quarters * pi/2 -+ (atan(j / 16) + atan(u)), Q61. */
    sum = (cf_int64)cf_table64(cf_atanf_steps(), j);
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
    if (sum == 0)
        return sign;
    return cf_xf_to_f32(sign, cf_xf_make((cf_uint64)sum, 2));
}

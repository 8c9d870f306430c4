/*
 * sin(r) and cos(r) for |r| <= pi/4 (a little more is harmless), shared by
 * sin, cos and tan: with z = r^2 as Q64,
 *   sin(r) = r * (1 + z * S(z)),   cos(r) = 1 - z/2 + z^2 * C(z),
 * S and C polynomials of degree 6 for (sin(r)/r - 1)/r^2 and
 * (cos(r) - 1 + r^2/2)/r^4, on Q63 words. Both results within 2^-62.
 */
#include "mathcore.h"

/* (sin(r) / r - 1) / r^2 in z = r^2: degree 6 on [0, 0.617467], Q63, error 2^-66.2 */
CF_MATH_TABLE(cf_sin_coefficients,
              0xAAAAAAAB, 0xEAAAAAAA, 0x11111100, 0x01111111, 0xF97F99B4, 0xFFF97F97,
              0xE3A545F8, 0x0000171D, 0x33757DE3, 0xFFFFFFCA, 0x58485F65, 0x00000000,
              0xFF953A43, 0xFFFFFFFF)

/* (cos(r) - 1 + r^2 / 2) / r^4 in z = r^2: degree 6 on [0, 0.617467], Q63, error 2^-70.4 */
CF_MATH_TABLE(cf_cos_coefficients,
              0x55555555, 0x05555555, 0xD27D27D3, 0xFFD27D27, 0x00D00CE8, 0x0000D00D,
              0x360911DB, 0xFFFFFDB0, 0x7BB637AB, 0x00000004, 0xF9B1AD1D, 0xFFFFFFFF,
              0x0006ADDE, 0x00000000)

void cf_sincos_core(cf_xf r, cf_xf *sine, cf_xf *cosine)
{
    cf_uint64 z = cf_mulhi(r.m, r.m); /* Q62 of the significand's square */
    int shift = -2 * r.e - 2;         /* to Q64 of r^2 */
    z = shift >= 64 ? 0 : cf_shift_right(z, (unsigned int)shift);
    if (sine) {
        cf_int64 t = cf_mulhi_su(cf_horner_u(cf_sin_coefficients(), 7, z), z); /* z S(z), Q63 */
        *sine = cf_xf_make(cf_mulhi(r.m, ((cf_uint64)1 << 63) + (cf_uint64)t), r.e + 1);
    }
    if (cosine) {
        cf_int64 w = cf_mulhi_su(cf_mulhi_su(cf_horner_u(cf_cos_coefficients(), 7, z), z), z); /* z^2 C(z) */
        *cosine = cf_xf_make(((cf_uint64)1 << 63) - (z >> 2) + (cf_uint64)w, 0);
    }
}

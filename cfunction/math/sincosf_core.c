/*
 * sin(r) and cos(r) for binary32 results, |r| <= pi/4: the forms of
 * cf_sincos_core with polynomials of degree 3, within 2^-35.
 */
#include "mathcore.h"

/* (sin(r) / r - 1) / r^2 in z = r^2: degree 3 on [0, 0.617467], Q63, error 2^-35.0 */
CF_MATH_TABLE(cf_sinf_coefficients,
              0xBA2F25B0, 0xEAAAAAAA, 0xECC73FCE, 0x0111110D, 0x6EA90B7B, 0xFFF97FB1,
              0xCFB4DEE4, 0x000016DB)

/* (cos(r) - 1 + r^2 / 2) / r^4 in z = r^2: degree 3 on [0, 0.617467], Q63, error 2^-38.6 */
CF_MATH_TABLE(cf_cosf_coefficients,
              0x5409EB29, 0x05555555, 0x15966C2A, 0xFFD27D28, 0xE129B34A, 0x0000D00A,
              0xB8CAD55F, 0xFFFFFDB5)

void cf_sincosf_core(cf_xf r, cf_xf *sine, cf_xf *cosine)
{
    cf_uint64 z = cf_mulhi_fast(r.m, r.m);
    int shift = -2 * r.e - 2;
    z = shift >= 64 ? 0 : cf_shift_right(z, (unsigned int)shift);
    if (sine) {
        cf_int64 t = cf_mulhi_su(cf_horner_u(cf_sinf_coefficients(), 4, z), z);
        *sine = cf_xf_make(cf_mulhi_fast(r.m, ((cf_uint64)1 << 63) + (cf_uint64)t), r.e + 1);
    }
    if (cosine) {
        cf_int64 w = cf_mulhi_su(cf_mulhi_su(cf_horner_u(cf_cosf_coefficients(), 4, z), z), z);
        *cosine = cf_xf_make(((cf_uint64)1 << 63) - (z >> 2) + (cf_uint64)w, 0);
    }
}

/*
 * sinh and cosh of a magnitude, shared by the hyperbolic functions. Below
 * 1/2, where e^a - e^-a would cancel, polynomials of degree 5 in z = a^2:
 *   sinh(a) = a (1 + z S(z)),   cosh(a) = 1 + z/2 + z^2 C(z);
 * above, (e^a -+ e^-a) / 2 from the exponential's core and one division.
 */
#include "mathcore.h"

/* (sinh(x) / x - 1) / x^2 in z = x^2: degree 5 on [0, 0.25025], Q63, error 2^-63.2 */
CF_MATH_TABLE(cf_sinh_coefficients,
              0x55555554, 0x15555555, 0x11111205, 0x01111111, 0x06803B96, 0x00068068,
              0xE3A84C56, 0x0000171D, 0xCC740344, 0x00000035, 0x589A088D, 0x00000000)

/* (cosh(x) - 1 - x^2 / 2) / x^4 in z = x^2: degree 5 on [0, 0.25025], Q63, error 2^-67.2 */
CF_MATH_TABLE(cf_cosh_coefficients,
              0x55555555, 0x05555555, 0x2D82D83D, 0x002D82D8, 0x00D00A3A, 0x0000D00D,
              0xC9F71E69, 0x0000024F, 0x7BB4CF4B, 0x00000004, 0x06536BEF, 0x00000000)

void cf_hyperbolic_core(cf_uint64 a, cf_xf *sine, cf_xf *cosine)
{
    if (a < 0x3FE0000000000000ull) { /* below 1/2 */
        cf_xf x = cf_xf_from_f64(a);
        cf_uint64 z = cf_shift_right(cf_mulhi(x.m, x.m), (unsigned int)(-2 * x.e - 2)); /* Q64 */
        if (sine) {
            cf_int64 t = cf_mulhi_su(cf_horner_u(cf_sinh_coefficients(), 6, z), z);
            cf_xf r = cf_xf_make(cf_mulhi(x.m, ((cf_uint64)1 << 63) + (cf_uint64)t), x.e + 1);
            sine->m = r.m;
            sine->e = r.e;
        }
        if (cosine) {
            cf_int64 w = cf_mulhi_su(cf_mulhi_su(cf_horner_u(cf_cosh_coefficients(), 6, z), z), z);
            cosine->m = ((cf_uint64)1 << 63) + (z >> 2) + (cf_uint64)w;
            cosine->e = 0;
        }
    } else {
        cf_xf one, e, r;
        cf_uint64 m = (a & CF_F64_FRACTION) | CF_F64_HIDDEN;
        e = cf_exp_core(cf_wide_from((cf_int64)m, (unsigned int)(cf_f64_exponent(a) - CF_F64_BIAS - 52 + 116)));
        one.m = (cf_uint64)1 << 63;
        one.e = 0;
        r = cf_xf_div(one, e); /* e^-a */
        if (sine) {
            cf_xf d = cf_xf_sub(e, r);
            sine->m = d.m;
            sine->e = d.e - 1;
        }
        if (cosine) {
            cf_xf d = cf_xf_add(e, r);
            cosine->m = d.m;
            cosine->e = d.e - 1;
        }
    }
}

/*
 * The exponential's core, shared by exp, pow and the hyperbolic functions.
 *
 * After Tang: t = k * log(2) / 64 + r with k the nearest integer to
 * t * 64 / log(2), reduced exactly in 128 bits (log(2) / 64 to 116 bits), so
 * |r| <= log(2) / 128; then
 *   e^t = 2^(k / 64 div) * 2^(k mod 64 / 64) * (1 + r + r^2 q(r))
 * with a table of 2^(j / 64) to 64 bits and q a polynomial of degree 4 for
 * (e^r - 1 - r) / r^2, evaluated on Q70 and Q63 words.
 */
#include "mathcore.h"

/* 2^(j/64), Q63 */
CF_MATH_TABLE(cf_exp_powers,
              0x00000000, 0x80000000, 0xBC030773, 0x8164D1F3, 0xAC2BA1D7, 0x82CD8698,
              0xACDE4046, 0x843A28C3, 0xCC487B15, 0x85AAC367, 0x9E8D1010, 0x871F6196,
              0x92DA8527, 0x88980E80, 0x496EFD9A, 0x8A14D575, 0xEA8BD6E7, 0x8B95C1E3,
              0x7E5BA9E6, 0x8D1ADF5B, 0x45CD53C0, 0x8EA4398B, 0x1466B1DC, 0x9031DC43,
              0xAB11C336, 0x91C3D373, 0x13E6E92C, 0x935A2B2F, 0xFEF70961, 0x94F4EFA8,
              0x20185A00, 0x96942D37, 0x8DB8A96F, 0x9837F051, 0x20B7FA65, 0x99E04593,
              0xD54E5539, 0x9B8D39B9, 0x2CFFB751, 0x9D3ED9A7, 0x91A111AE, 0x9EF53260,
              0xB9714FC2, 0xA0B0510F, 0x0C496819, 0xA2704303, 0x09E6809E, 0xA43515AE,
              0xB15138EA, 0xA5FED6A9, 0xE965356A, 0xA7CD93B4, 0xEA7C0EF8, 0xA9A15AB4,
              0xA93ED337, 0xAB7A39B5, 0x42A14AC6, 0xAD583EEA, 0x690A4375, 0xAF3B78AD,
              0xD2AC2590, 0xB123F581, 0xA9112489, 0xB311C412, 0xF9DE6484, 0xB504F333,
              0x28D17791, 0xB6FD91E3, 0x62FB9EE9, 0xB8FBAF47, 0x133E45FB, 0xBAFF5AB2,
              0x580C36BF, 0xBD08A39F, 0x7A731083, 0xBF1799B6, 0x66709456, 0xC12C4CCA,
              0x24976407, 0xC346CCDA, 0x5506DADD, 0xC5672A11, 0xABB9B15D, 0xC78D74C8,
              0x6E2F27A3, 0xC9B9BD86, 0xF2727C5D, 0xCBEC14FE, 0x1F8480E4, 0xCE248C15,
              0xEF2B2595, 0xD06333DA, 0xF12AE45A, 0xD2A81D91, 0xCFEDFA1F, 0xD4F35AAB,
              0xD69D6AF4, 0xD744FCCA, 0x78AFD7B6, 0xD99D15C2, 0xDAF23755, 0xDBFBB797,
              0x5E0E9124, 0xDE60F482, 0x2A94E111, 0xE0CCDEEC, 0xBE8A5A51, 0xE33F8972,
              0x7C8348A8, 0xE5B906E7, 0x3C4BDC68, 0xE8396A50, 0xDD24392F, 0xEAC0C6E7,
              0xD9942B84, 0xED4F301E, 0xDCDAF5CB, 0xEFE4B99B, 0x59FFB13A, 0xF281773C,
              0x2486CC2C, 0xF5257D15, 0x0AD13BB9, 0xF7D0DF73, 0x722A033A, 0xFA83B2DB,
              0xF486C175, 0xFD3E0C0C)

/* (e^r - 1 - r) / r^2: degree 4 on [-0.00552352, 0.00552352], Q63, error 2^-53.8 */
CF_MATH_TABLE(cf_exp_coefficients,
              0x00000000, 0x40000000, 0x554D35F6, 0x15555555, 0x55545169, 0x05555555,
              0x50F26237, 0x01111121, 0x357EFF6F, 0x002D82DA)

cf_xf cf_exp_core(cf_wide t)
{
    cf_xf result;
    cf_wide r;
    cf_int64 r70, q, e1;
    cf_uint64 power;
    /* k: t's high word is Q52, times 64 / log(2) as Q56 gives Q44. */
    int k = (int)((cf_mulhi_ss((cf_int64)t.hi, 0x5C551D94AE0BF85Ell) + (1ll << 43)) >> 44);
    r = cf_wide_add(t, cf_wide_neg(cf_wide_times_signed(0xECE600FDu, 0xDE6AF278u, 0x85FDF473u, 0x00002C5Cu, k)));
    r70 = (cf_int64)((r.hi << 18) | (r.lo >> 46));
    q = cf_horner(cf_exp_coefficients(), 5, r70, 7);                    /* Q63 */
    e1 = r70 + (cf_mulhi_ss(r70, cf_mulhi_ss(r70, q)) >> 5);            /* e^r - 1, Q70 */
    power = cf_table64(cf_exp_powers(), k & 63);                        /* Q63 */
    result.m = power + (cf_uint64)(cf_mulhi_su(e1, power) >> 6);       /* e^t / 2^(k div 64), Q63 */
    result.e = k >> 6;
    if ((cf_int64)result.m >= 0) {
        result.m <<= 1;
        result.e -= 1;
    }
    return result;
}

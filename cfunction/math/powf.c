/*
 * x to the power y for binary32, as 2^(y log2|x|) in fixed point made for
 * binary32's precision (C's special cases and the exact powers from
 * cf_pow_special, on the values made binary64 exactly):
 *   log2|x| = e - log2(c) + log2(1 + r),  r = m c - 1 exact, |r| < 0.022,
 * with a table of c near 1/m for m in [0.75, 1.5) in steps of 1/32 and a
 * polynomial of degree 6; the product with y to 64 bits; then
 *   2^t = 2^(k div 32) * 2^(k mod 32 / 32) * 2^f,  f in [0, 1/32),
 * with a table and a polynomial of degree 4. The error stays below 2^-42
 * of the result, far below binary32's half ulp, and it is rounded once.
 */
#include "mathcore.h"

/* c = C / 2^8 near 32 / j for j = 24 .. 48 (word 0) and -log2(c) as Q62 */
CF_MATH_TABLE(cf_powf_steps,
              0x00000155, 0x08410BAD, 0xE5871EB9, 0x00000148, 0x62F321A8, 0xE91DDE32,
              0x0000013B, 0x94D7CA65, 0xECD9C69C, 0x0000012F, 0x6FB86C5C, 0xF06FD663,
              0x00000125, 0xE56A4A25, 0xF3891A8B, 0x0000011A, 0x556A4251, 0xF7119734,
              0x00000111, 0x51D75FB1, 0xFA10445A, 0x00000108, 0x4E204F1A, 0xFD28A591,
              0x00000100, 0x00000000, 0x00000000, 0x000000F8, 0x3B2B1AAC, 0x02EE7299,
              0x000000F1, 0x019C55AD, 0x0593389B, 0x000000EA, 0x73032496, 0x084BF1C6,
              0x000000E4, 0xFFD65906, 0x0AB1EE14, 0x000000DD, 0xBEA9A2C6, 0x0D930124,
              0x000000D8, 0x831F1A48, 0x0FAFEC54, 0x000000D2, 0x13CD6C4D, 0x1249CD2B,
              0x000000CD, 0x95D796AA, 0x148365E6, 0x000000C8, 0x65C8EA03, 0x16CB0F68,
              0x000000C3, 0x24DD3B7F, 0x19218009, 0x000000BF, 0xF4680FF5, 0x1B0B67F4,
              0x000000BA, 0xBC3578C4, 0x1D7E6C0A, 0x000000B6, 0xD0CD0199, 0x1F804AE8,
              0x000000B2, 0x18AB2DF4, 0x218D955E, 0x000000AE, 0xD6A4A982, 0x23A6D052,
              0x000000AB, 0x80E0B71E, 0x2541E786)

/* log2(1 + r) / (2 r): degree 6 on [-0.0215, 0.0215], Q63, error 2^-48.2 */
CF_MATH_TABLE(cf_powf_log_coefficients,
              0xAE0BF85E, 0x5C551D94, 0xA870D575, 0xD1D57135, 0x3A7DEE3C, 0x1EC709DC,
              0x0E10D342, 0xE8EAB8BF, 0xBC511B98, 0x12776C30, 0xA259C8F5, 0xF09A16EA,
              0x984B6757, 0x0D32DB39)

/* 2^(j/32), Q63 */
CF_MATH_TABLE(cf_powf_powers,
              0x00000000, 0x80000000, 0xAC2BA1D7, 0x82CD8698, 0xCC487B15, 0x85AAC367,
              0x92DA8527, 0x88980E80, 0xEA8BD6E7, 0x8B95C1E3, 0x45CD53C0, 0x8EA4398B,
              0xAB11C336, 0x91C3D373, 0xFEF70961, 0x94F4EFA8, 0x8DB8A96F, 0x9837F051,
              0xD54E5539, 0x9B8D39B9, 0x91A111AE, 0x9EF53260, 0x0C496819, 0xA2704303,
              0xB15138EA, 0xA5FED6A9, 0xEA7C0EF8, 0xA9A15AB4, 0x42A14AC6, 0xAD583EEA,
              0xD2AC2590, 0xB123F581, 0xF9DE6484, 0xB504F333, 0x62FB9EE9, 0xB8FBAF47,
              0x580C36BF, 0xBD08A39F, 0x66709456, 0xC12C4CCA, 0x5506DADD, 0xC5672A11,
              0x6E2F27A3, 0xC9B9BD86, 0x1F8480E4, 0xCE248C15, 0xF12AE45A, 0xD2A81D91,
              0xD69D6AF4, 0xD744FCCA, 0xDAF23755, 0xDBFBB797, 0x2A94E111, 0xE0CCDEEC,
              0x7C8348A8, 0xE5B906E7, 0xDD24392F, 0xEAC0C6E7, 0xDCDAF5CB, 0xEFE4B99B,
              0x2486CC2C, 0xF5257D15, 0x722A033A, 0xFA83B2DB)

/* (2^f - 1) / f: degree 4 on [0, 0.03125], Q63, error 2^-46.6 */
CF_MATH_TABLE(cf_powf_exp_coefficients,
              0xE8E90262, 0x58B90BFB, 0x7AD30616, 0x1EBFBDFF, 0xB307B1B3, 0x071AC23D,
              0xA3624799, 0x013B27EF, 0x11691F49, 0x002C1675)

cf_uint32 powf(cf_uint32 x, cf_uint32 y);

cf_uint32 powf(cf_uint32 x, cf_uint32 y)
{
    const unsigned int *step;
    cf_xf value, l;
    cf_uint64 bits, product, f, power;
    cf_int64 r, half, t;
    cf_uint32 sign, m;
    int special = cf_pow_special(cf_f64_from_f32(x), cf_f64_from_f32(y), &value, &bits);
    int e, j, halved, k, negative;
    if (special == 1)
        return cf_f32_from_exact_f64(bits);
    sign = cf_high(bits) & CF_F32_SIGN;
    if (special == 2)
        return cf_xf_to_f32(sign, value);

    /* log2|x|, |x| = 2^e m with m in [0.75, 1.5). */
    m = cf_f32_unpack(cf_f32_magnitude(x), &e); /* hidden bit at bit 23 */
    e -= CF_F32_BIAS;
    halved = m >= 0x00C00000u;
    if (halved) {
        ++e;
        j = (int)((m + (1u << 18)) >> 19);
    } else {
        j = (int)((m + (1u << 17)) >> 18);
    }
    step = cf_powf_steps() + 3 * (j - 24);
    product = (cf_uint64)m * step[0];                                           /* m c, Q31 or Q32 */
    r = (cf_int64)((halved ? product << 30 : product << 31) - (1ull << 62));   /* Q62, exact */
    half = cf_mulhi_ss(cf_shl(r, 4), cf_horner(cf_powf_log_coefficients(), 7, cf_shl(r, 4), 3)); /* log2(1 + r), Q64 */
    if (e == 0 && j == 32) {
        /* c = 1: log2|x| = log2(1 + r) alone, kept at its own scale; 0 only for |x| = 1 */
        if (half == 0)
            return sign | 0x3F800000u;
        negative = half < 0;
        l = cf_xf_make(negative ? 0 - (cf_uint64)half : (cf_uint64)half, -1);
    } else {
        cf_int64 sum = cf_shl(e, 55) + ((cf_int64)cf_join(step[2], step[1]) >> 7) + (half >> 9); /* Q55 */
        negative = sum < 0;
        l = cf_xf_make(negative ? 0 - (cf_uint64)sum : (cf_uint64)sum, 8);
    }
    /* t = y log2|x|; from 2^8 on the power is past binary32's range either way. */
    l = cf_xf_mul(l, cf_xf_from_f32(cf_f32_magnitude(y)));
    negative ^= (cf_int32)y < 0;
    if (l.e >= 8)
        return sign | (negative ? 0 : CF_F32_INF);
    t = 8 - l.e >= 64 ? 0 : (cf_int64)cf_shift_right(l.m, (unsigned int)(8 - l.e)); /* Q55, |t| < 2^8 */
    if (negative)
        t = -t;

    /* 2^t: k = floor(32 t), f = t - k / 32 as Q64. */
    k = (int)(t >> 50);
    f = ((cf_uint64)t & ((1ull << 50) - 1)) << 9;
    power = ((cf_uint64)1 << 63) + cf_mulhi(f, (cf_uint64)cf_horner_u(cf_powf_exp_coefficients(), 5, f)); /* 2^f, Q63 */
    value.m = cf_mulhi(cf_table64(cf_powf_powers(), k & 31), power) << 1;
    value.e = k >> 5;
    return cf_xf_to_f32(sign, value);
}

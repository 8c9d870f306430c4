/*
 * The arctangent's core, shared by atan and atan2 (and the inverse sines).
 *
 * atan(a / b) for 0 < a <= b (64-bit significands), after Tang's table
 * method: with c = j / 16
 * nearest to a / b, atan(a / b) = atan(c) + atan(u) where
 *   u = (a - c b) / (b + c a),   |u| <= 1/32,
 * the numerator and denominator exact in 128 bits, one division, and
 *   atan(u) = u (1 + z P(z)),   z = u^2,
 * P a polynomial of degree 4. The table holds atan(j / 16) to 96 bits; the
 * sum with the caller's multiple of pi/2 is made in 128 bits, Q116, and
 * rounded once.
 */
#include "mathcore.h"

/* (atan(u) / u - 1) / u^2 in z = u^2: degree 4 on [0, 0.00118164], Q63, error 2^-61.3 */
CF_MATH_TABLE(cf_atan_coefficients,
              0x55555559, 0xD5555555, 0x99978B49, 0x19999999, 0xED3BFE75, 0xEDB6DB6D,
              0xC6BDD25F, 0x0E38E196, 0x01EBEE72, 0xF4648652)

/* atan(j / 16) as Q116 without its low 32 bits */
CF_MATH_TABLE(cf_atan_steps,
              0x00000000, 0x00000000, 0x00000000, 0x4E36CB27, 0xDDB967EF, 0x0000FFAA,
              0xDC65912F, 0xA9AAC2F6, 0x0001FD5B, 0x44D1EC2D, 0x6979CB60, 0x0002F72F,
              0xAC55B71E, 0xBF25901B, 0x0003EB6E, 0xF34E2D5D, 0xCDC1FAF2, 0x0004D89D,
              0x239C5519, 0x507937BC, 0x0005BD86, 0x2DB213E4, 0xB0F308FF, 0x0006993B,
              0xDA2B7F22, 0xC1586ED3, 0x00076B19, 0xE2A4B6A0, 0x4A6D9867, 0x000832BF,
              0xF9B5C835, 0xD5EF7F59, 0x0008F005, 0xA204226F, 0x0E671BDD, 0x0009A2F8,
              0x92419A87, 0xD1934F70, 0x000A4BC7, 0x08014725, 0xC38B4D8C, 0x000AEAC4,
              0xE73CB2DA, 0xE2BC2319, 0x000B8053, 0x64089DD6, 0x5B8AC526, 0x000C0CE8,
              0x234C4C66, 0xAA22168C, 0x000C90FD)

/* A 64-bit significand times j (at most 16), shifted left by count (at most 24). */
/*
 * A 64-bit significand times j (at most 16), shifted left by count (at most 24). Called four
 * times: a function, not inline.
 */
static cf_wide cf_atan_term(cf_uint64 m, cf_uint32 j, int count)
{
    cf_wide r;
    cf_uint64 low = (cf_uint64)cf_low(m) * j;
    cf_uint64 high = (cf_uint64)cf_high(m) * j + (low >> 32); /* m * j = high * 2^32 + low's low word */
    r.hi = high >> 32;
    r.lo = cf_join(cf_low(high), cf_low(low));
    return cf_wide_shl(r, (unsigned int)count);
}

/* cf_wide_normalize, called three times. */
static cf_xf cf_atan_normalize(cf_wide a, int scale)
{
    return cf_wide_normalize(a, scale);
}

cf_uint64 cf_atan_core(cf_xf a, cf_xf b, int quarters, int subtract, cf_uint64 sign)
{
    cf_xf u = a, t, den = b;
    cf_uint64 ma = a.m, mb = b.m, z;
    cf_int64 p;
    int ea = a.e, eb = b.e, d, j = 0, negative = 0;
    d = ea - eb;
    if (d >= -6) {
        /* 16 a / b from the top bits: (ma / mb) 2^16 by one divu, then 2^(d - 12). */
        cf_uint32 q = cf_high(ma) / (cf_uint32)(mb >> 48);
        j = (int)((q + (1u << (11 - d))) >> (12 - d));
    }
    if (j != 0) {
        /* u = (16 a - j b) / (16 b + j a), both sums exact on a common last place, 2^(min(ea, eb) - 12). */
        int low = (ea < eb ? ea : eb) - 12;
        cf_wide n = cf_wide_add(cf_atan_term(ma, 16, ea - low),
                                cf_wide_neg(cf_atan_term(mb, (cf_uint32)j, eb - low)));
        cf_wide sum = cf_wide_add(cf_atan_term(mb, 16, eb - low), cf_atan_term(ma, (cf_uint32)j, ea - low));
        if (cf_wide_negative(n)) {
            n = cf_wide_neg(n);
            negative = 1;
        }
        u = cf_atan_normalize(n, 0);
        den = cf_atan_normalize(sum, 0);
    }
    /* atan(u) = u (1 + z P(z)), z = u^2 as Q64 (u below 2^-4). */
    t = u;
    if (u.m != 0) {
        int shift;
        u = cf_xf_div(u, den);
        shift = -2 * u.e - 2;
        z = cf_mulhi(u.m, u.m);
        z = shift >= 64 ? 0 : cf_shift_right(z, (unsigned int)shift);
        p = cf_mulhi_su(cf_horner_u(cf_atan_coefficients(), 5, z), z);
        t = cf_xf_make(cf_mulhi(u.m, ((cf_uint64)1 << 63) + (cf_uint64)p), u.e + 1);
    }
    if (quarters != 0 || j != 0) {
        /* quarters * pi/2 -+ (atan(c) + atan(u)) in Q116. */
        const unsigned int *step = cf_atan_steps() + 3 * j;
        cf_wide sum, part;
        int shift = t.e + 53; /* t as Q116: t.m * 2^(t.e + 53) */
        sum.hi = cf_join(step[2], step[1]);
        sum.lo = cf_join(step[0], 0);
        if (t.m != 0 && shift > -64) {
            if (shift >= 0) {
                part.hi = shift ? cf_shift_right(t.m, 64 - (unsigned int)shift) : 0;
                part.lo = cf_shift_left(t.m, (unsigned int)shift);
            } else {
                part.hi = 0;
                part.lo = cf_shift_right(t.m, (unsigned int)-shift);
            }
            sum = cf_wide_add(sum, negative ? cf_wide_neg(part) : part);
        }
        if (subtract)
            sum = cf_wide_neg(sum);
        if (quarters != 0)
            sum = cf_wide_add(sum, cf_wide_times(0x51701B84u, 0x469898CCu, 0x54442D18u, 0x001921FBu,
                                                 (cf_uint32)quarters));
        if (cf_wide_negative(sum)) {
            sum = cf_wide_neg(sum);
            sign ^= CF_F64_SIGN;
        }
        t = cf_atan_normalize(sum, 116);
    }
    return cf_xf_to_f64(sign, t);
}

/*
 * The logarithm's core, shared by log, log10 and pow.
 *
 * a = 2^e * m with m in [0.75, 1.5) (after Tang): a table gives c close to
 * 1/m with ten bits (so that m * c is exact in 64 bits) and -log(c) to 96
 * bits; r = m * c - 1 is exact and below 0.011, and
 *   log(a) = e * log(2) - log(c) + r + r^2 * Q(r)
 * with Q a polynomial of degree 7 for (log(1 + r) - r) / r^2. The sum is
 * kept in 128 bits, Q116. Near 1 (e = 0, c = 1) the result is r + r^2 Q(r)
 * alone, scaled to r's size so that its relative precision holds however
 * small it is.
 */
#include "mathcore.h"

/* c = C / 2^9 near 64 / j for j = 48 .. 96 (word 0) and -log(c) as Q116 without its low 32 bits */
CF_MATH_TABLE(cf_log_steps,
              0x000002AB, 0xB0E09EA9, 0x9BB01EB0, 0xFFFB63A7, 0x0000029D, 0x3FC47E67,
              0x749498D2, 0xFFFBB87C, 0x0000028F, 0x5FD6A526, 0x9AED55F7, 0xFFFC0F1C,
              0x00000283, 0x270128AA, 0x4FC92983, 0xFFFC5AD9, 0x00000276, 0xE7A30DE4,
              0x606EFA1C, 0xFFFCAE82, 0x0000026A, 0xA52F9201, 0xEBD79502, 0xFFFCFD47,
              0x0000025F, 0xD948CD23, 0xFF14D1A8, 0xFFFD46D7, 0x00000254, 0x78864D27,
              0x7BFC2E11, 0xFFFD91C0, 0x00000249, 0xD9C219CB, 0x37BB58C9, 0xFFFDDE0E,
              0x0000023F, 0x887A951E, 0x8FE7826D, 0xFFFE24AD, 0x00000235, 0x23C8C7F3,
              0x1AAA6A12, 0xFFFE6C8A, 0x0000022B, 0xFF09844B, 0x2C55E4FB, 0xFFFEB5AF,
              0x00000222, 0xECFE4B59, 0x7CA671B8, 0xFFFEF8A6, 0x00000219, 0x88E84D2B,
              0xBE7BE049, 0xFFFF3CBA, 0x00000211, 0x4C4B7811, 0x841F34F4, 0xFFFF7A35,
              0x00000208, 0x3860C24B, 0xAE9E07F8, 0xFFFFC07E, 0x00000200, 0x00000000,
              0x00000000, 0x00000000, 0x000001F8, 0x1D27C8E8, 0x59624D61, 0x00004081,
              0x000001F0, 0x2380B9E3, 0xEC4F3A22, 0x0000820A, 0x000001E9, 0xD3CBDF13,
              0xCAD1ABBD, 0x0000BC42, 0x000001E2, 0xDD83606D, 0x8E0035C3, 0x0000F751,
              0x000001DB, 0xB6A4ABF2, 0x7F8183F4, 0x0001333D, 0x000001D4, 0x0F46D4CE,
              0x30AEAC0E, 0x0001700D, 0x000001CE, 0x7A928D77, 0x640B1BC3, 0x0001A4E7,
              0x000001C7, 0xB42733B3, 0x7EE30487, 0x0001E370, 0x000001C1, 0x94B6AFFD,
              0xD9B99851, 0x000219CF, 0x000001BB, 0x94E35930, 0x77823574, 0x000250EA,
              0x000001B5, 0x7A758EE4, 0x73B9367B, 0x000288C5, 0x000001AF, 0xBA936770,
              0x2016128E, 0x0002C166, 0x000001AA, 0x67BE3DBA, 0xB0A8898E, 0x0002F131,
              0x000001A4, 0xE450B141, 0x5B9EE02F, 0x00032B4B, 0x0000019F, 0x8D5AE54F,
              0x4DECE57A, 0x00035C59, 0x0000019A, 0x138D3A69, 0x78DE01EE, 0x00038DFF,
              0x00000195, 0xA7FA9237, 0x98C46B56, 0x0003C041, 0x00000190, 0x2FB32833,
              0x8D96766F, 0x0003F323, 0x0000018B, 0x0A1E1734, 0x5CB9B1B5, 0x000426A9,
              0x00000186, 0xD66FBD28, 0x32EB3EDC, 0x00045AD7, 0x00000182, 0x0FBD748D,
              0x5B43AE35, 0x00048511, 0x0000017D, 0x80609468, 0xAF3848A1, 0x0004BA78,
              0x00000179, 0xF8C75339, 0x8D66EFD4, 0x0004E5B3, 0x00000174, 0xC18FB4C1,
              0x709C7106, 0x00051C63, 0x00000170, 0xF3840B26, 0x81CE28F5, 0x000548AB,
              0x0000016C, 0xE9ABEEB7, 0x77D657CB, 0x0005756F, 0x00000168, 0x06993AB7,
              0x0FA71A85, 0x0005A2B2, 0x00000164, 0x584A4EE3, 0x1DB19EEC, 0x0005D076,
              0x00000160, 0xFB79BF6D, 0x8EF60546, 0x0005FEBE, 0x0000015D, 0xB8EF0401,
              0x960C9F33, 0x000621CD, 0x00000159, 0x5C0E4AFF, 0x0D280C96, 0x00065105,
              0x00000155, 0x1EFA7950, 0x7B453F69, 0x000680C9)

/* (log(1 + r) - r) / r^2: degree 7 on [-0.0121, 0.0121], Q63, error 2^-61.3 */
CF_MATH_TABLE(cf_log_coefficients,
              0x00000003, 0xC0000000, 0xAAAAAAA8, 0x2AAAAAAA, 0xFFF4F47A, 0xDFFFFFFF,
              0x99A3A416, 0x19999999, 0x6C0DA126, 0xEAAAAAB0, 0x0DB22C84, 0x1249248D,
              0xD53DDAB4, 0xEFFF0A52, 0xF9E782CA, 0x0E39C2E5)

int cf_log_core(cf_uint64 a, cf_wide *sum)
{
    const unsigned int *step;
    cf_uint64 m, product;
    cf_int64 r, q, r2, rest;
    cf_uint32 c;
    int e, j, halved, shift;
    m = cf_f64_unpack(a, &e); /* hidden bit at bit 52 */
    e -= CF_F64_BIAS;
    halved = m >= 0x0018000000000000ull; /* m / 2 in [0.75, 1) */
    if (halved) {
        ++e;
        j = (int)((m + (1ull << 46)) >> 47);
    } else {
        j = (int)((m + (1ull << 45)) >> 46);
    }
    step = cf_log_steps() + 4 * (j - 48);
    c = step[0];
    product = (cf_uint64)cf_low(m) * c + ((cf_uint64)(cf_high(m) * c) << 32); /* m * c, Q61 or Q62 */
    r = (cf_int64)((halved ? product << 1 : product << 2) - (1ull << 63));                /* Q63, exact */
    q = cf_horner(cf_log_coefficients(), 8, cf_shl(r, 6), 6);                         /* Q(r), Q63 */
    if (e == 0 && j == 64) {
        /* r + r^2 Q(r) at r's own scale: r = rn * 2^-(63 + shift). */
        cf_int64 rn;
        if (r == 0) {
            sum->hi = sum->lo = 0;
            return 0;
        }
        shift = cf_clz64(r < 0 ? 0 - (cf_uint64)r : (cf_uint64)r) - 2; /* a bit of headroom for the sum */
        rn = (cf_int64)cf_shift_left((cf_uint64)r, (unsigned int)shift);
        r2 = cf_mulhi_ss(rn, rn);                             /* Q(62 + 2 shift) */
        rest = cf_mulhi_ss(r2, q);                            /* Q(61 + 2 shift) */
        sum->hi = (cf_uint64)rn;
        sum->lo = 0;
        *sum = cf_wide_add(*sum, cf_wide_from(rest, (unsigned int)(66 - shift))); /* to Q(127 + shift) */
        return 127 + shift;
    }
    r2 = cf_mulhi_ss(cf_shl(r, 6), cf_shl(r, 6)); /* Q74 */
    rest = cf_mulhi_ss(r2, q);        /* Q73 */
    *sum = cf_wide_times_signed(0x39803F2Fu, 0x9ABC9E3Bu, 0x7F7D1CF7u, 0x000B1721u, e); /* e log 2 */
    {
        cf_wide l;
        l.hi = cf_join(step[3], step[2]);
        l.lo = cf_join(step[1], 0);
        *sum = cf_wide_add(*sum, l);
    }
    *sum = cf_wide_add(*sum, cf_wide_from(r, 53));
    *sum = cf_wide_add(*sum, cf_wide_from(rest, 43));
    return 116;
}

/* fmod for binary32: the remainder of x / y with the quotient truncated, exact, with x's sign. */
#include "mathcore.h"

cf_uint32 fmodf(cf_uint32 x, cf_uint32 y);

cf_uint32 fmodf(cf_uint32 x, cf_uint32 y)
{
    cf_uint32 sign = x & CF_F32_SIGN, ax = cf_f32_magnitude(x), ay = cf_f32_magnitude(y);
    cf_uint32 r, my;
    int ex, ey, shift;
    if (ax >= CF_F32_INF || ay > CF_F32_INF || ay == 0)
        return CF_F32_NAN;
    if (ax < ay)
        return x;
    r = cf_f32_unpack(ax, &ex);
    my = cf_f32_unpack(ay, &ey);
    for (; ex > ey; --ex) {
        if (r >= my)
            r -= my;
        r <<= 1;
    }
    if (r >= my)
        r -= my;
    if (r == 0)
        return sign;
    shift = __builtin_clz(r) - 8;
    r <<= shift;
    ey -= shift;
    if (ey <= 0)
        return sign | (r >> (1 - ey));
    return sign | (((cf_uint32)ey << 23) + (r & 0x007FFFFF));
}

/* The unsigned int u as binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __floatunsisf(cf_uint32 u);

cf_uint32 __floatunsisf(cf_uint32 u)
{
    int shift;
    if (u == 0)
        return 0;
    shift = __builtin_clz(u);
    return cf_f32_round_pack_top(0, CF_F32_BIAS + 31 - shift, u << shift);
}

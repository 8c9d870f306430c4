/* Comparison of two binary32 values: non-zero when a != b, which holds when either is a NaN. */
#include "softfloat.h"

int __nesf2(cf_uint32 a, cf_uint32 b);

int __nesf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_unequal(a, b);
}

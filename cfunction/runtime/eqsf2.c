/* Comparison of two binary32 values: 0 when a == b, else non-zero (1 when either is a NaN). */
#include "softfloat.h"

int __eqsf2(cf_uint32 a, cf_uint32 b);

int __eqsf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_unequal(a, b);
}

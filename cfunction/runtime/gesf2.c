/* Comparison of two binary32 values: 0 or positive when a >= b, else negative (-1 when either is a NaN). */
#include "softfloat.h"

int __gesf2(cf_uint32 a, cf_uint32 b);

int __gesf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_compare(a, b, -1);
}

/* Comparison of two binary32 values: positive when a > b, else 0 or negative (-1 when either is a NaN). */
#include "softfloat.h"

int __gtsf2(cf_uint32 a, cf_uint32 b);

int __gtsf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_compare(a, b, -1);
}

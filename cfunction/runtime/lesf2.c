/* Comparison of two binary32 values: 0 or negative when a <= b, else positive (1 when either is a NaN). */
#include "softfloat.h"

int __lesf2(cf_uint32 a, cf_uint32 b);

int __lesf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_compare(a, b, 1);
}

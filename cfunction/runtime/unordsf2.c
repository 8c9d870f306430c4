/* 1 when a or b is a NaN (the two are unordered), else 0. */
#include "softfloat.h"

int __unordsf2(cf_uint32 a, cf_uint32 b);

int __unordsf2(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_is_nan(a) | cf_f32_is_nan(b);
}

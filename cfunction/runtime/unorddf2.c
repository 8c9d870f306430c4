/* 1 when a or b is a NaN (the two are unordered), else 0. */
#include "softfloat.h"

int __unorddf2(cf_uint64 a, cf_uint64 b);

int __unorddf2(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_is_nan(a) | cf_f64_is_nan(b);
}

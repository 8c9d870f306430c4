/* Comparison of two binary64 values: 0 or negative when a <= b, else positive (1 when either is a NaN). */
#include "softfloat.h"

int __ledf2(cf_uint64 a, cf_uint64 b);

int __ledf2(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_compare(a, b, 1);
}

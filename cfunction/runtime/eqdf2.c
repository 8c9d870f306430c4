/* Comparison of two binary64 values: 0 when a == b, else non-zero (1 when either is a NaN). */
#include "softfloat.h"

int __eqdf2(cf_uint64 a, cf_uint64 b);

int __eqdf2(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_unequal(a, b);
}

/* Comparison of two binary64 values: non-zero when a != b, which holds when either is a NaN. */
#include "softfloat.h"

int __nedf2(cf_uint64 a, cf_uint64 b);

int __nedf2(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_unequal(a, b);
}

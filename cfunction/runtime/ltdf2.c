/* Comparison of two binary64 values: negative when a < b, else 0 or positive (1 when either is a NaN). */
#include "softfloat.h"

int __ltdf2(cf_uint64 a, cf_uint64 b);

int __ltdf2(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_compare(a, b, 1);
}

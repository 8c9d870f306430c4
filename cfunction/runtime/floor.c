/* The largest integral value not greater than a, for binary64. */
#include "softfloat.h"

cf_uint64 floor(cf_uint64 a);

cf_uint64 floor(cf_uint64 a)
{
    return cf_f64_integral(a, (cf_int64)a < 0, 0);
}

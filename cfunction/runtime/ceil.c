/* The smallest integral value not less than a, for binary64. */
#include "softfloat.h"

cf_uint64 ceil(cf_uint64 a);

cf_uint64 ceil(cf_uint64 a)
{
    return cf_f64_integral(a, (cf_int64)a >= 0, 0);
}

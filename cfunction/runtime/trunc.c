/* a rounded toward zero to an integral value, for binary64. */
#include "softfloat.h"

cf_uint64 trunc(cf_uint64 a);

cf_uint64 trunc(cf_uint64 a)
{
    return cf_f64_integral(a, 0, 0);
}

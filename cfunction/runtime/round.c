/* a rounded to the nearest integral value, halves away from zero, for binary64. */
#include "softfloat.h"

cf_uint64 round(cf_uint64 a);

cf_uint64 round(cf_uint64 a)
{
    return cf_f64_integral(a, 0, 1);
}

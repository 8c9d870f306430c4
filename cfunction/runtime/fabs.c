/* |a| for binary64: the sign bit cleared (a NaN keeps its bits, as IEEE 754's abs does). */
#include "softfloat.h"

cf_uint64 fabs(cf_uint64 a);

cf_uint64 fabs(cf_uint64 a)
{
    return cf_f64_magnitude(a);
}

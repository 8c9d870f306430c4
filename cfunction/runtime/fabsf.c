/* |a| for binary32: the sign bit cleared (a NaN keeps its bits, as IEEE 754's abs does). */
#include "softfloat.h"

cf_uint32 fabsf(cf_uint32 a);

cf_uint32 fabsf(cf_uint32 a)
{
    return cf_f32_magnitude(a);
}

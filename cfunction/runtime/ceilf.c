/* The smallest integral value not less than a, for binary32. */
#include "softfloat.h"

cf_uint32 ceilf(cf_uint32 a);

cf_uint32 ceilf(cf_uint32 a)
{
    return cf_f32_integral(a, (cf_int32)a >= 0, 0);
}

/* a rounded toward zero to an integral value, for binary32. */
#include "softfloat.h"

cf_uint32 truncf(cf_uint32 a);

cf_uint32 truncf(cf_uint32 a)
{
    return cf_f32_integral(a, 0, 0);
}

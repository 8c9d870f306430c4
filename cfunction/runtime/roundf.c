/* a rounded to the nearest integral value, halves away from zero, for binary32. */
#include "softfloat.h"

cf_uint32 roundf(cf_uint32 a);

cf_uint32 roundf(cf_uint32 a)
{
    return cf_f32_integral(a, 0, 1);
}

/* a + b in binary32, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint32 __addsf3(cf_uint32 a, cf_uint32 b);

cf_uint32 __addsf3(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_add(a, b);
}

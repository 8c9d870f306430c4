/* a - b in binary32: a + (-b). */
#include "softfloat.h"

cf_uint32 __subsf3(cf_uint32 a, cf_uint32 b);

cf_uint32 __subsf3(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_add(a, b ^ CF_F32_SIGN);
}

/* -a in binary32: the sign bit flipped, a NaN's as well (negation is not arithmetic). */
#include "softfloat.h"

cf_uint32 __negsf2(cf_uint32 a);

cf_uint32 __negsf2(cf_uint32 a)
{
    return a ^ CF_F32_SIGN;
}

/* -a in binary64: the sign bit flipped, a NaN's as well (negation is not arithmetic). */
#include "softfloat.h"

cf_uint64 __negdf2(cf_uint64 a);

cf_uint64 __negdf2(cf_uint64 a)
{
    return a ^ CF_F64_SIGN;
}

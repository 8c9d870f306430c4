/* Signed 64-bit quotient, rounded toward zero as C requires. */
#include "runtime.h"

cf_int64 __divdi3(cf_int64 a, cf_int64 b);

cf_int64 __divdi3(cf_int64 a, cf_int64 b)
{
    cf_uint64 quotient = __udivmoddi4(cf_magnitude(a), cf_magnitude(b), 0);
    return (a < 0) != (b < 0) ? (cf_int64)(0 - quotient) : (cf_int64)quotient;
}

/* Signed 64-bit remainder: it takes the sign of the dividend, as C requires. */
#include "runtime.h"

cf_int64 __moddi3(cf_int64 a, cf_int64 b);

cf_int64 __moddi3(cf_int64 a, cf_int64 b)
{
    cf_uint64 remainder;
    __udivmoddi4(cf_magnitude(a), cf_magnitude(b), &remainder);
    return a < 0 ? (cf_int64)(0 - remainder) : (cf_int64)remainder;
}

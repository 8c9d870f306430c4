/* Unsigned 64-bit remainder: the helper GCC calls for a % b. */
#include "runtime.h"

cf_uint64 __umoddi3(cf_uint64 a, cf_uint64 b);

cf_uint64 __umoddi3(cf_uint64 a, cf_uint64 b)
{
    cf_uint64 remainder;
    __udivmoddi4(a, b, &remainder);
    return remainder;
}

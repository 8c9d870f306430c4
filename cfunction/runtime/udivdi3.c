/* Unsigned 64-bit quotient: the helper GCC calls for a / b. */
#include "runtime.h"

cf_uint64 __udivdi3(cf_uint64 a, cf_uint64 b);

cf_uint64 __udivdi3(cf_uint64 a, cf_uint64 b)
{
    return __udivmoddi4(a, b, 0);
}

/* a << count for 0 <= count < 64: the helper GCC calls for a variable 64-bit left shift. */
#include "runtime.h"

cf_int64 __ashldi3(cf_int64 a, int count);

cf_int64 __ashldi3(cf_int64 a, int count)
{
    return (cf_int64)cf_shift_left((cf_uint64)a, (unsigned int)count);
}

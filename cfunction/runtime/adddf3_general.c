/*
 * a + b in binary64 for the cases that __adddf3's fast path (adddf3.S) leaves: infinities and
 * NaNs among the operands. The fast path branches here with the operands as it got them (or
 * exchanged, which the sum does not mind).
 */
#include "softfloat.h"

cf_uint64 __cf_adddf3_general(cf_uint64 a, cf_uint64 b);

cf_uint64 __cf_adddf3_general(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_add(a, b);
}

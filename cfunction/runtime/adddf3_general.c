/*
 * a + b in binary64 for the cases that __adddf3's fast path (adddf3.S) leaves: zeros,
 * subnormals, infinities and NaNs among the operands, and a difference that loses more than
 * one place. The fast path branches here with the operands as it got them.
 */
#include "softfloat.h"

cf_uint64 __cf_adddf3_general(cf_uint64 a, cf_uint64 b);

cf_uint64 __cf_adddf3_general(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_add(a, b);
}

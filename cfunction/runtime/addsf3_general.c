/*
 * a + b in binary32 for the cases that __addsf3's fast path (addsf3.S) leaves: infinities and
 * NaNs among the operands. The fast path branches here with the operands as it got them (or
 * exchanged, which the sum does not mind).
 */
#include "softfloat.h"

cf_uint32 __cf_addsf3_general(cf_uint32 a, cf_uint32 b);

cf_uint32 __cf_addsf3_general(cf_uint32 a, cf_uint32 b)
{
    return cf_f32_add(a, b);
}

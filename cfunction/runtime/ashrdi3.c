/* a >> count on a signed value, 0 <= count < 64 (copies of the sign bit shifted in). */
#include "runtime.h"

cf_int64 __ashrdi3(cf_int64 a, int count);

cf_int64 __ashrdi3(cf_int64 a, int count)
{
    cf_words in = {.all = (cf_uint64)a};
    cf_words out;
    int high = (int)in.half.high;
    if (count == 0)
        return a;
    if (count >= 32) {
        out.half.high = (unsigned int)(high >> 31);
        out.half.low = (unsigned int)(high >> (count - 32));
    } else {
        out.half.high = (unsigned int)(high >> count);
        out.half.low = (in.half.low >> count) | (in.half.high << (32 - count));
    }
    return (cf_int64)out.all;
}

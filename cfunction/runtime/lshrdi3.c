/* a >> count on an unsigned value, 0 <= count < 64 (zeros shifted in). */
#include "runtime.h"

cf_uint64 __lshrdi3(cf_uint64 a, int count);

cf_uint64 __lshrdi3(cf_uint64 a, int count)
{
    cf_words in = {.all = a};
    cf_words out;
    if (count == 0)
        return a;
    if (count >= 32) {
        out.half.high = 0;
        out.half.low = in.half.high >> (count - 32);
    } else {
        out.half.high = in.half.high >> count;
        out.half.low = (in.half.low >> count) | (in.half.high << (32 - count));
    }
    return out.all;
}

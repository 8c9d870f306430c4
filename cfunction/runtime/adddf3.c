/* a + b in binary64, rounded to nearest, ties to even. */
#include "softfloat.h"

cf_uint64 __adddf3(cf_uint64 a, cf_uint64 b);

cf_uint64 __adddf3(cf_uint64 a, cf_uint64 b)
{
    return cf_f64_add(a, b);
}

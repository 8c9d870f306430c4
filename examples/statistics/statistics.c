/*
 * statistics - the mean and the standard deviation of a FLOAT array.
 *
 *   DIM a(9)
 *   ...
 *   n% = statistics(a(0), 10, mean, sd)   ' mean and sd are FLOATs
 *
 * BASIC passes an array as a pointer to its first element; the count comes as
 * an INTEGER. The standard deviation is the population's (divided by n). The
 * result is the count, or 0 (mean and sd untouched) when it is below 1.
 */
#include <basic.h>
#include <math.h>

/* The square root of the FLOAT's own width. */
#ifdef CFUNCTION_FLOAT_SINGLE
#define ROOT sqrtf
#else
#define ROOT sqrt
#endif

long long main(basic_float *a, long long *n, basic_float *mean, basic_float *sd)
{
    long long count = *n;
    basic_float sum = 0, squares = 0, m;
    long long i;

    if (count < 1)
        return 0;
    for (i = 0; i < count; i++)
        sum += a[i];
    m = sum / (basic_float)count;
    for (i = 0; i < count; i++)
        squares += (a[i] - m) * (a[i] - m);
    *mean = m;
    *sd = ROOT(squares / (basic_float)count);
    return count;
}

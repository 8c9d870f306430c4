/*
 * lcm - least common multiple of two BASIC integers, from functions in two
 * source files. The linker puts every object's code into the one block, in the
 * order of SOURCES, and the converter turns each call into a BAL inside it, so
 * the calls work wherever the interpreter stores the block (Merge only: in a
 * Join listing each function is a block of its own, and these calls would
 * leave their block).
 *
 *   PRINT lcm(4, 6)   ' prints 12
 */
#include "gcd.h"

/* a / gcd(a, b) * b, dividing first so that the product stays small. */
unsigned int lcm2(unsigned int a, unsigned int b)
{
    if (a == 0 || b == 0)
        return 0;
    return a / gcd(a, b) * b;
}

long long main(long long *a, long long *b)
{
    return lcm2((unsigned int)*a, (unsigned int)*b);
}

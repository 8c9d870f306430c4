/*
 * divmod - 64-bit division: returns a / b and stores a MOD b in the third argument.
 *
 *   q = divmod(1000000000007, 1000, r)   ' q = 1000000000, r = 7
 *
 * The chip divides only 32-bit numbers; GCC calls __divdi3 and __moddi3 for
 * 64-bit ones, and the toolkit's runtime links them into the same block.
 * The arguments are pointers, so the CFunction can write into a BASIC variable.
 * A zero divisor returns 0 and leaves the remainder alone: C does not define
 * division by zero.
 */
long long main(long long *a, long long *b, long long *remainder)
{
    if (*b == 0)
        return 0;
    *remainder = *a % *b;
    return *a / *b;
}

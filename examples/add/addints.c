/*
 * addints - the smallest CFunction: the sum of two BASIC integers.
 *
 *   PRINT addints(40, 2)   ' prints 42, once addints.bas is pasted into the program
 *
 * BASIC passes every argument as a pointer to its 64-bit integer, and takes a
 * 64-bit result back (in v0 and v1).
 */
long long main(long long *a, long long *b)
{
    return *a + *b;
}

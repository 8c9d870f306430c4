/*
 * Unsigned 64-bit division with remainder, the core of the other division helpers.
 *
 * Both operands within 32 bits: one divu. Otherwise restoring long division,
 * one quotient bit per step, starting at the quotient's highest possible bit
 * (the difference of the operands' leading zero counts), so small quotients
 * take few steps. Division by zero does not trap: the quotient is all ones and
 * the remainder the numerator, as the long division works out.
 */
#include "runtime.h"

cf_uint64 __udivmoddi4(cf_uint64 numerator, cf_uint64 denominator, cf_uint64 *remainder)
{
    cf_uint64 quotient = 0;
    cf_uint64 bit;
    int steps;

    if (denominator == 0 || numerator < denominator) {
        if (remainder)
            *remainder = numerator;
        return denominator == 0 ? ~(cf_uint64)0 : 0;
    }
    if ((numerator >> 32) == 0) {
        unsigned int n = (unsigned int)numerator;
        unsigned int d = (unsigned int)denominator;
        if (remainder)
            *remainder = n % d;
        return n / d;
    }
    steps = __builtin_clzll(denominator) - __builtin_clzll(numerator);
    denominator = cf_shift_left(denominator, (unsigned int)steps);
    bit = cf_shift_left(1, (unsigned int)steps);
    for (; steps >= 0; --steps) {
        if (numerator >= denominator) {
            numerator -= denominator;
            quotient |= bit;
        }
        denominator >>= 1;
        bit >>= 1;
    }
    if (remainder)
        *remainder = numerator;
    return quotient;
}

/* Greatest common divisor, Euclid's way, on 32-bit values (a plain divu per step). */
#include "gcd.h"

unsigned int gcd(unsigned int a, unsigned int b)
{
    while (b != 0) {
        unsigned int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

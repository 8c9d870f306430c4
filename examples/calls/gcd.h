/* Functions of gcd.c, called from lcm.c: one Merge block holds them all. */
#ifndef GCD_H
#define GCD_H

unsigned int gcd(unsigned int a, unsigned int b);

#endif

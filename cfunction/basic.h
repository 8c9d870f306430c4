/*
 * The types BASIC passes to a CFunction. Every argument arrives as a pointer:
 *   INTEGER         long long *       (basic_integer *), 64-bit
 *   FLOAT           basic_float *     a double on the PIC32MX470's current
 *                                     firmware, a float on older firmware
 *                                     and on the PIC32MX170
 *   STRING          basic_string      the length byte, then up to 255 bytes
 *   INTEGER array   basic_integer *   its first element, 8 bytes apart
 *   FLOAT array     basic_float *     its first element, sizeof(basic_float)
 *                                     bytes apart
 * A function called from BASIC returns a long long.
 *
 * Build with -DCFUNCTION_FLOAT_SINGLE (add_cfunction's COMPILE_OPTIONS) for
 * firmware that keeps FLOATs as 32-bit floats.
 */
#ifndef CFUNCTION_BASIC_H
#define CFUNCTION_BASIC_H

typedef long long basic_integer;

#ifdef CFUNCTION_FLOAT_SINGLE
typedef float basic_float;
#else
typedef double basic_float;
#endif

/* A string: s[0] is its length, s[1] .. s[s[0]] its bytes. */
typedef unsigned char *basic_string;

/* The most bytes a string holds. */
#define BASIC_STRING_MAX 255

#endif

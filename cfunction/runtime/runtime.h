/*
 * runtime.h - shared pieces of the 64-bit integer helpers.
 *
 * GCC calls these helpers for 64-bit shifts by a variable count, divisions and
 * remainders on MIPS32. They are compiled with the CFunction recipe and linked
 * into the CFunction's own block, so they must not call anything outside it:
 * every 64-bit operation written here is one that GCC emits inline (addition,
 * subtraction, comparison, logic, shifts by a constant), and the variable
 * shifts work on the two 32-bit halves.
 */
#ifndef CFUNCTION_RUNTIME_H
#define CFUNCTION_RUNTIME_H

typedef long long cf_int64;
typedef unsigned long long cf_uint64;

/* The two halves of a 64-bit value; the chip is little-endian, so low comes first. */
typedef union {
    cf_uint64 all;
    struct {
        unsigned int low;
        unsigned int high;
    } half;
} cf_words;

#define CF_INLINE static inline __attribute__((always_inline))

/* value << count for 0 <= count < 64, without calling a helper. */
CF_INLINE cf_uint64 cf_shift_left(cf_uint64 value, unsigned int count)
{
    cf_words in = {.all = value};
    cf_words out;
    if (count == 0)
        return value;
    if (count >= 32) {
        out.half.low = 0;
        out.half.high = in.half.low << (count - 32);
    } else {
        out.half.low = in.half.low << count;
        out.half.high = (in.half.high << count) | (in.half.low >> (32 - count));
    }
    return out.all;
}

/* Unsigned quotient and remainder; the definition is in udivmoddi4.c. */
cf_uint64 __udivmoddi4(cf_uint64 numerator, cf_uint64 denominator, cf_uint64 *remainder);

/* Magnitude of a signed value as unsigned; the most negative value maps to 2^63. */
CF_INLINE cf_uint64 cf_magnitude(cf_int64 value)
{
    return value < 0 ? 0 - (cf_uint64)value : (cf_uint64)value;
}

#endif /* CFUNCTION_RUNTIME_H */

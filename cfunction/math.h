/*
 * math.h - the exact functions of C's <math.h> that the CFunction runtime
 * provides, for binary32 (float) and binary64 (double), correctly rounded.
 *
 * The toolkit's include folder comes before the system's, so a CFunction's
 * #include <math.h> finds this header and not the host's C library's. Each
 * function is its own member of the runtime archive: a CFunction carries only
 * the ones it calls. The rest of <math.h> (sin, exp, pow, ...) is not there.
 */
#ifndef CFUNCTION_MATH_H
#define CFUNCTION_MATH_H

#define INFINITY (__builtin_inff())
#define NAN (__builtin_nanf(""))
#define HUGE_VAL (__builtin_huge_val())
#define HUGE_VALF (__builtin_huge_valf())

/*
 * The classification macros without a floating constant (GCC's own forms
 * compare with the largest finite value, which GCC keeps in .rodata):
 * x - x is a NaN exactly when x is an infinity or a NaN.
 */
#define isnan(x) __builtin_isnan(x)
#define isunordered(x, y) __builtin_isunordered(x, y)
#define isfinite(x) ({ __typeof__(x) cf_x_ = (x); !__builtin_isnan(cf_x_ - cf_x_); })
#define isinf(x) ({ __typeof__(x) cf_x_ = (x); __builtin_isnan(cf_x_ - cf_x_) && !__builtin_isnan(cf_x_); })
#define signbit(x) __builtin_signbit(x)

float sqrtf(float x);   /* correctly rounded; sqrtf(-0) is -0, below zero a NaN */
double sqrt(double x);
float fabsf(float x);   /* the sign bit cleared */
double fabs(double x);
float floorf(float x);  /* toward minus infinity */
double floor(double x);
float ceilf(float x);   /* toward plus infinity */
double ceil(double x);
float truncf(float x);  /* toward zero */
double trunc(double x);
float roundf(float x);  /* to nearest, halves away from zero */
double round(double x);

#endif /* CFUNCTION_MATH_H */

/*
 * math.h - the exact functions of C's <math.h> that the CFunction runtime
 * provides, for binary32 (float) and binary64 (double), correctly rounded.
 *
 * The toolkit's include folder comes before the system's, so a CFunction's
 * #include <math.h> finds this header and not the host's C library's. Each
 * function is its own member of the runtime archive: a CFunction carries only
 * the ones it calls.
 *
 * The elementary functions below them are computed in the helpers' integer
 * arithmetic (fixed-point polynomials on the unpacked significand, after an
 * exact argument reduction), not through soft-float operations: each is
 * below one ulp from the exact result everywhere and correctly rounded on
 * all but a small share of arguments, and the special values (signed zeros,
 * infinities, NaN, subnormals, overflow and underflow) are C's. A NaN result
 * is the default NaN.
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

double sin(double x);   /* every finite x: the reduction by pi/2 is exact */
double cos(double x);
double tan(double x);
double asin(double x);  /* beyond [-1, 1] a NaN */
double acos(double x);
double atan(double x);
double atan2(double y, double x); /* the angle of (x, y) in [-pi, pi] */
double sinh(double x);
double cosh(double x);
double tanh(double x);
double exp(double x);   /* overflows to inf past 709.78, underflows to 0 below -745.13 */
double log(double x);   /* log(+-0) is -inf, below zero a NaN */
double log10(double x);
double pow(double x, double y);   /* BASIC's ^; a negative x takes only integral y */
double fmod(double x, double y);  /* exact, with x's sign */
double hypot(double x, double y); /* sqrt(x^2 + y^2) without overflow on the way */
double ldexp(double x, int n);    /* x * 2^n, exact unless the result is subnormal */
double frexp(double x, int *e);   /* x = m * 2^*e, |m| in [1/2, 1) */
double modf(double x, double *integral); /* the fraction, and the integral part in *integral */

float sinf(float x);
float cosf(float x);
float tanf(float x);
float asinf(float x);
float acosf(float x);
float atanf(float x);
float atan2f(float y, float x);
float sinhf(float x);
float coshf(float x);
float tanhf(float x);
float expf(float x);
float logf(float x);
float log10f(float x);
float powf(float x, float y);
float fmodf(float x, float y);
float hypotf(float x, float y);

#endif /* CFUNCTION_MATH_H */

/*
 * calibrate - a raw touch point to screen coordinates, with the calibration
 * the interpreter keeps in its option record (TOUCH_XZERO, TOUCH_XSCALE, ...).
 *
 *   x = 0: y = 0
 *   on% = calibrate(rawx%, rawy%, x, y)   ' x and y are FLOATs
 *
 * The raw coordinates come as INTEGERs, the screen coordinates go back
 * through two FLOAT arguments; the result is 1 when the point lies on the
 * screen's side of the calibration's zero point, else 0. The record's scales
 * are 32-bit floats on every firmware; a FLOAT is a basic_float (basic.h).
 */
#include <basic.h>
#include <cfunction.h>

static basic_float Scale(long long raw, int zero, float scale)
{
    return (basic_float)((float)(raw - zero) * scale);
}

long long main(long long *rawx, long long *rawy, basic_float *x, basic_float *y)
{
    struct option_s *o = Option;

    *x = Scale(*rawx, o->TOUCH_XZERO, o->TOUCH_XSCALE);
    *y = Scale(*rawy, o->TOUCH_YZERO, o->TOUCH_YSCALE);
    return *x >= 0 && *y >= 0;
}

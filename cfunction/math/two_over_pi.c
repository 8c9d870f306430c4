/*
 * The bits of 2/pi that the reductions by pi/2 take their windows from, for
 * binary64 and binary32 alike: 1248 bits, enough for the largest exponent
 * and the window's 224 bits below it.
 */
#include "mathcore.h"

/* the bits of 2/pi, 32 to a word, the first word holding 2^-1 .. 2^-32 */
CF_MATH_TABLE(cf_two_over_pi,
              0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
              0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
              0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
              0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
              0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
              0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
              0x56033046, 0xFC7B6BAB, 0xF0CFBC20)

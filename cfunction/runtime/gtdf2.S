/* Comparison of two binary64 values: -1, 0 or 1, positive when a > b; -1 when either is a NaN. */
#define ORDER_NAME __gtdf2
#define UNORDERED -1
#include "orderdf2.inc"

/* Comparison of two binary32 values: -1, 0 or 1, negative when a < b; 1 when either is a NaN. */
#define ORDER_NAME __ltsf2
#define UNORDERED 1
#include "ordersf2.inc"

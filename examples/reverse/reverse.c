/*
 * reverse - a STRING argument reversed in place; the result is its length.
 *
 *   s$ = "PIC32"
 *   n% = reverse(s$)   ' s$ is now "23CIP", n% is 5
 *
 * BASIC passes a string as a pointer to its length byte, followed by up to
 * 255 bytes (no terminating zero). The CFunction may change the bytes and the
 * length in place; the interpreter's buffer always has room for 255 bytes.
 */
#include <basic.h>

long long main(basic_string s)
{
    unsigned int n = s[0];
    unsigned char *first = s + 1;
    unsigned char *last = s + n;

    while (first < last) {
        unsigned char c = *first;
        *first++ = *last;
        *last-- = c;
    }
    return n;
}

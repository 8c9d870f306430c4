/*
 * dayofyear - the day of the year (1 to 366) of a date, from a table of the
 * days before each month.
 *
 *   PRINT dayofyear(1, 3, 2024)   ' prints 61 (leap year)
 *
 * A "static const int days[12] = {...}" would sit in .rodata, which the
 * interpreter never receives. CFUNCTION_WORDS keeps the table among the
 * instructions and finds its address from the program counter, so it works
 * wherever the block is stored.
 */
#include "cfunction.h"

CFUNCTION_WORDS(days_before_month, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334)

long long main(long long *day, long long *month, long long *year)
{
    unsigned int m = (unsigned int)*month;
    unsigned int y = (unsigned int)*year;
    unsigned int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m < 1 || m > 12)
        return 0;
    return days_before_month()[m - 1] + (unsigned int)*day + (m > 2 ? leap : 0);
}

/*
 * pulses - a train of pulses on pin RB5, written straight to the port
 * registers and timed by the core timer.
 *
 *   n = pulses(100, 400, 850)   ' 100 pulses, 400 ns high, 850 ns low
 *
 * RB5 becomes a digital output (its ANSEL bit cleared, LAT low, TRIS cleared),
 * then each pulse is a LATBSET and a LATBCLR, one store each. Every phase ends
 * at a deadline counted on from the one before, so the time the loop itself
 * takes does not add up over the train. The core timer counts at half the CPU
 * clock: at 40 MHz one tick is 50 ns, and a phase is rounded down to whole
 * ticks. Returns the number of pulses sent.
 *
 * Under cfsim:
 *   cfsim pulses.bas --pulses RB5 --call main 100 400 850
 */
#include "cfunction.h"
#include "pic32ports.h"

long long main(long long *count, long long *high_ns, long long *low_ns)
{
    unsigned int ticks_per_us = CurrentCpuSpeed / 2000000;
    unsigned int high = (unsigned int)*high_ns * ticks_per_us / 1000;
    unsigned int low = (unsigned int)*low_ns * ticks_per_us / 1000;
    unsigned int n = (unsigned int)*count;
    unsigned int sent = 0;
    unsigned int deadline;

    ANSELBCLR = PORT_BIT(5);
    LATBCLR = PORT_BIT(5);
    TRISBCLR = PORT_BIT(5);
    deadline = CORE_TIMER();
    while (sent < n) {
        LATBSET = PORT_BIT(5);
        deadline += high;
        while ((int)(CORE_TIMER() - deadline) < 0)
            ;
        LATBCLR = PORT_BIT(5);
        deadline += low;
        while ((int)(CORE_TIMER() - deadline) < 0)
            ;
        sent++;
    }
    return sent;
}

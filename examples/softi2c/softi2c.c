/*
 * softi2c - reads one register of an I2C device by bit-banging the bus on
 * RB8 (SCL) and RB9 (SDA) through the port registers.
 *
 *   id = softi2c(&h38, &hA3)   ' the FT6206's chip identifier
 *
 * A line is let go by making its pin an input (TRIS 1), so that the bus's
 * pull-up takes it high, and pulled low by making it an output (TRIS 0) with
 * LAT 0: the pins never drive a line high, as an I2C line must not be. Every
 * wait is at least 1.3 us, counted on the core timer, which meets fast mode's
 * shortest clock low; a device that stretches the clock is waited for, up to
 * about 5 ms. Returns the register's value, or -1 when the device did not
 * acknowledge.
 *
 * Under cfsim, with the touch controller model on those pins:
 *   cfsim softi2c.bas --i2c-pins RB8,RB9 --call main 0x38 0xA3
 */
#include "cfunction.h"
#include "pic32ports.h"

#define SCL PORT_BIT(8)
#define SDA PORT_BIT(9)

/* main comes first: the block's code starts with its entry. */
static void bus_start(unsigned int ticks);
static void bus_stop(unsigned int ticks);
static int bus_write(unsigned int byte, unsigned int ticks);
static unsigned int bus_read(unsigned int ticks);

long long main(long long *address, long long *reg)
{
    unsigned int ticks = CurrentCpuSpeed / 1600000 + 1; /* 1.25 us of core timer ticks, and one more */
    unsigned int device = (unsigned int)*address & 0x7F;
    long long value = -1;

    ANSELBCLR = SCL | SDA; /* digital pins */
    LATBCLR = SCL | SDA;   /* an output pulls its line low */
    TRISBSET = SCL | SDA;  /* both lines let go */
    bus_start(ticks);
    if (bus_write(device << 1, ticks) && bus_write((unsigned int)*reg & 0xFF, ticks)) {
        bus_start(ticks); /* a repeated START, then the read */
        if (bus_write(device << 1 | 1, ticks))
            value = bus_read(ticks);
    }
    bus_stop(ticks);
    return value;
}

/* Waits ticks of the core timer (wrap-safe). */
static void bus_wait(unsigned int ticks)
{
    unsigned int start = CORE_TIMER();
    while (CORE_TIMER() - start < ticks)
        ;
}

/* Lets SCL go and waits until it is high (a device may hold it low), then one wait. */
static void scl_high(unsigned int ticks)
{
    unsigned int start;
    TRISBSET = SCL;
    start = CORE_TIMER();
    while ((PORTB & SCL) == 0 && CORE_TIMER() - start < ticks * 4000)
        ;
    bus_wait(ticks);
}

/* Pulls SCL low, then one wait. */
static void scl_low(unsigned int ticks)
{
    TRISBCLR = SCL;
    bus_wait(ticks);
}

/* START, or a repeated START after a byte: SDA falls while SCL is high. */
static void bus_start(unsigned int ticks)
{
    TRISBSET = SDA;
    scl_high(ticks);
    TRISBCLR = SDA;
    bus_wait(ticks);
    scl_low(ticks);
}

/* STOP: SDA rises while SCL is high. */
static void bus_stop(unsigned int ticks)
{
    TRISBCLR = SDA;
    bus_wait(ticks);
    scl_high(ticks);
    TRISBSET = SDA;
    bus_wait(ticks);
}

/* Sends a byte, most significant bit first; 1 if the device acknowledged, 0 if not. */
static int bus_write(unsigned int byte, unsigned int ticks)
{
    unsigned int bit;
    int ack;
    for (bit = 0x80; bit != 0; bit >>= 1) {
        if (byte & bit)
            TRISBSET = SDA;
        else
            TRISBCLR = SDA;
        bus_wait(ticks);
        scl_high(ticks);
        scl_low(ticks);
    }
    TRISBSET = SDA; /* the device's turn */
    bus_wait(ticks);
    scl_high(ticks);
    ack = (PORTB & SDA) == 0;
    scl_low(ticks);
    return ack;
}

/* Receives a byte and answers it with a NACK: the last byte of the read. */
static unsigned int bus_read(unsigned int ticks)
{
    unsigned int value = 0;
    int i;
    TRISBSET = SDA;
    for (i = 0; i < 8; i++) {
        bus_wait(ticks);
        scl_high(ticks);
        value = value << 1 | ((PORTB & SDA) != 0);
        scl_low(ticks);
    }
    bus_wait(ticks); /* SDA stays released: NACK */
    scl_high(ticks);
    scl_low(ticks);
    return value;
}

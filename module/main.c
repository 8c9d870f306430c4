/*
 * tapsense - FT6206 capacitive touch controller on a bit-banged I2C bus.
 *
 * Runs inside the interpreter as a CFunction on the PIC32MX470F512H. The code is
 * stored at an address the interpreter chooses, so it keeps no data of its own:
 * the two bus pins live in the host's option record (LCD_CD is SCL, LCD_Reset
 * is SDA), the bus timing is worked out from the host's CPU clock at every
 * register operation, and every constant is an immediate operand.
 *
 * The bus is open drain: a line is released (the pull-up takes it high unless a
 * device holds it low) or pulled low; it is never driven high.
 */
#include "cfunction.h"

/* The core timer (coprocessor 0 register 9, Count) advances every two CPU clocks. */
#define ReadCoreTimer() \
    ({ unsigned int count_; __asm__ volatile("mfc0 %0, $9" : "=r"(count_)); count_; })
#define WriteCoreTimer(value) __asm__ volatile("mtc0 %0, $9" : : "r"(value))

/* Bus lines, looked up in the option record for every action. */
#define SCL_RELEASE()  PinDrive(Option->LCD_CD, PIN_RELEASE)
#define SCL_LOW()      PinDrive(Option->LCD_CD, PIN_PULL_LOW)
#define SCL_LEVEL()    PinLevel(Option->LCD_CD)
#define SDA_RELEASE()  PinDrive(Option->LCD_Reset, PIN_RELEASE)
#define SDA_LOW()      PinDrive(Option->LCD_Reset, PIN_PULL_LOW)
#define SDA_LEVEL()    PinLevel(Option->LCD_Reset)

/* FT6206 at the 7-bit address 0x38, with the write (0) and read (1) bit. */
#define FT6206_WRITE 0x70
#define FT6206_READ  0x71

/* DEVCFG0: every bit erased (1) but bit 31 (reserved) and JTAGEN (bit 2): JTAG off. */
static const unsigned int devcfg0 __attribute__((section(".config_BFC02FFC"), used)) = 0x7FFFFFFB;

/* Busy-waits until Count has advanced by ticks, compared as unsigned 32-bit values. */
void Delay(unsigned int ticks)
{
    unsigned int current_ticks = ReadCoreTimer();
    unsigned int end = current_ticks + ticks;

    do
        current_ticks = ReadCoreTimer();
    while (current_ticks < end);
}

/* Start, or repeated start after an acknowledge bit: SDA falls while SCL is high. */
void BBStart(int speed)
{
    SDA_RELEASE();
    SCL_RELEASE();
    Delay(speed);
    SDA_LOW();
    Delay(speed);
    SCL_LOW();
    Delay(speed);
}

/* Stop: SDA rises while SCL is high; both lines are left released. */
void BBStop(int speed)
{
    SCL_LOW();
    SDA_LOW();
    Delay(speed);
    SCL_RELEASE();
    Delay(speed);
    SDA_RELEASE();
    Delay(speed);
}

/*
 * Sends one bit. A device may stretch the clock by holding SCL low; after
 * timeout ticks the bit gives up and returns with SCL released.
 */
void BBWriteBit(int speed, int timeout, int bit)
{
    int i;

    if (bit)
        SDA_RELEASE();
    else
        SDA_LOW();
    SCL_RELEASE();
    WriteCoreTimer(0);
    while (SCL_LEVEL() == 0) {
        i = ReadCoreTimer();
        if (i >= timeout)
            return;
    }
    Delay(speed);
    SCL_LOW();
}

/* Reads one bit: the level of SDA while SCL is high, or 0 when the clock wait timed out. */
int BBReadBit(int speed, int timeout)
{
    int i;
    int bit;

    SDA_RELEASE();
    Delay(speed);
    SCL_RELEASE();
    Delay(speed);
    WriteCoreTimer(0);
    while (SCL_LEVEL() == 0) {
        i = ReadCoreTimer();
        if (i >= timeout)
            return 0;
    }
    bit = SDA_LEVEL();
    SCL_LOW();
    return bit;
}

/* Sends a byte, most significant bit first; 1 when the receiver acknowledged it. */
int BBWriteByte(int speed, int timeout, unsigned char data)
{
    int x;

    for (x = 0; x < 8; x++) {
        BBWriteBit(speed, timeout, data & 0x80);
        data <<= 1;
    }
    return BBReadBit(speed, timeout) == 0;
}

/* Reads a byte, first bit most significant, and answers with ack or not-ack. */
int BBReadByte(int speed, int timeout, unsigned char ack)
{
    unsigned char get_data = 0;
    int x;

    PinSetup(Option->LCD_Reset, PIN_READABLE, 0);
    for (x = 0; x < 8; x++) {
        get_data <<= 1;
        if (BBReadBit(speed, timeout))
            get_data |= 1;
    }
    PinSetup(Option->LCD_Reset, PIN_OPEN_DRAIN, 0);

    /* The ninth clock carries our answer and has no clock-stretch wait. */
    if (ack)
        SDA_LOW();
    else
        SDA_RELEASE();
    SCL_RELEASE();
    Delay(speed);
    SCL_LOW();
    Delay(speed);
    return get_data;
}

/*
 * Writes one register. The clock is read once per operation: speed ticks are
 * 1.25 us and timeout ticks 5 s at any CPU clock f, as Count runs at f / 2.
 * The acknowledge bits are not looked at; the transfer always ends with a stop.
 */
void FT6206_Write_Reg(int reg, unsigned char data)
{
    unsigned int f = CurrentCpuSpeed;
    unsigned int speed = f / 1600000;
    unsigned int timeout = f / 2000 * 5000;

    BBStart(speed);
    BBWriteByte(speed, timeout, FT6206_WRITE);
    BBWriteByte(speed, timeout, reg);
    BBWriteByte(speed, timeout, data);
    BBStop(speed);
}

/* Reads one register through a repeated start; returns its value, 0 to 255. */
int FT6206_Read_Reg(int reg, unsigned char ack)
{
    unsigned int f = CurrentCpuSpeed;
    unsigned int speed = f / 1600000;
    unsigned int timeout = f / 2000 * 5000;
    int data;

    BBStart(speed);
    BBWriteByte(speed, timeout, FT6206_WRITE);
    BBWriteByte(speed, timeout, reg);
    BBStart(speed);
    BBWriteByte(speed, timeout, FT6206_READ);
    data = BBReadByte(speed, timeout, ack);
    BBStop(speed);
    return data;
}

/*
 * Entry called from BASIC with pointers to the integers holding the clock pin
 * (CD) and the data pin (RST). Binds the pins in the option record, where they
 * outlive the call, and sets both up; nothing goes on the bus.
 */
long long main(long long *CD, long long *RST)
{
    struct option_s *options = Option;

    options->LCD_Reset = (char)*RST;
    options->LCD_CD = (char)*CD;

    PinDrive(options->LCD_Reset, PIN_PREPARE);
    PinSetup(options->LCD_Reset, PIN_OPEN_DRAIN, 0);
    PinSetup(options->LCD_Reset, PIN_BIND, 0);

    PinDrive(options->LCD_CD, PIN_PREPARE);
    PinSetup(options->LCD_CD, PIN_OPEN_DRAIN, 0);
    PinSetup(options->LCD_CD, PIN_BIND, 0);

    return 0;
}

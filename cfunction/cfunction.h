/*
 * cfunction.h - the interpreter's services for a CFunction, and the idiom for
 * constant tables kept inside the code.
 *
 * The interpreter publishes a table of 32-bit words at 0x9D000000. Each slot is
 * reached through that absolute address plus its byte offset and is read afresh
 * at every use (a volatile load): the code holds no pointer into the host, no
 * symbol for the table and no relocation against it, so it runs at any address
 * the interpreter stores it at.
 */
#ifndef CFUNCTION_H
#define CFUNCTION_H

#include <stddef.h> /* offsetof only: compiler-provided, no library code */

/* The table's address and the byte offsets of the slots named here. */
#define HostCallTable 0x9D000000u
#define HostCpuClock  0x00u /* address of the CPU clock frequency in hertz (unsigned int) */
#define HostPinSetup  0x10u /* void (int pin, int code, int option) */
#define HostPinDrive  0x1Cu /* void (int pin, int code) */
#define HostPinLevel  0x20u /* int (int pin): 0 while low, non-zero while high */
#define HostOptions   0x90u /* address of the host's struct option_s */

/* One slot, loaded afresh from the table every time it is named. */
#define HostSlot(offset) (*(volatile unsigned int *)(HostCallTable + (offset)))

/* The host's option record, 64 bytes, laid out as the host declares it. */
struct option_s {
    char Autorun;               /*  0 */
    char Tab;                   /*  1 */
    char Invert;                /*  2 */
    char Listcase;              /*  3 */
    char Height;                /*  4 */
    char Width;                 /*  5 */
    int PIN;                    /*  8 */
    int Baudrate;               /* 12 */
    int ColourCode;             /* 16 */
    char DISPLAY_TYPE;          /* 20 */
    char DISPLAY_ORIENTATION;   /* 21 */
    char TOUCH_CS;              /* 22 */
    char TOUCH_IRQ;             /* 23 */
    char TOUCH_SWAPXY;          /* 24 */
    int TOUCH_XZERO;            /* 28 */
    int TOUCH_YZERO;            /* 32 */
    float TOUCH_XSCALE;         /* 36 */
    float TOUCH_YSCALE;         /* 40 */
    char LCD_CD;                /* 44: I2C clock pin, SCL */
    char LCD_CS;                /* 45 */
    char LCD_Reset;             /* 46: I2C data pin, SDA */
    char SerialCon;             /* 47 */
    char SDCARD_CS;             /* 48 */
    char SD_CD;                 /* 49 */
    char SD_WP;                 /* 50 */
    char DISPLAY_BL;            /* 51 */
    char DISPLAY_CONSOLE;       /* 52 */
    char DefaultFont;           /* 53 */
    char KeyboardConfig;        /* 54 */
    char TOUCH_Click;           /* 55 */
    unsigned int ProgFlashSize; /* 56 */
    char pins[4];               /* 60 */
};

/* The host's char is signed: a pin above 127 reaches the services as a negative int. */
_Static_assert((char)-1 < 0, "char must be signed, as the host declares it");
_Static_assert(sizeof(int) == 4 && sizeof(float) == 4, "32-bit int and float");
_Static_assert(sizeof(struct option_s) == 64, "option_s is 64 bytes");
_Static_assert(offsetof(struct option_s, Autorun) == 0, "Autorun");
_Static_assert(offsetof(struct option_s, Tab) == 1, "Tab");
_Static_assert(offsetof(struct option_s, Invert) == 2, "Invert");
_Static_assert(offsetof(struct option_s, Listcase) == 3, "Listcase");
_Static_assert(offsetof(struct option_s, Height) == 4, "Height");
_Static_assert(offsetof(struct option_s, Width) == 5, "Width");
_Static_assert(offsetof(struct option_s, PIN) == 8, "PIN");
_Static_assert(offsetof(struct option_s, Baudrate) == 12, "Baudrate");
_Static_assert(offsetof(struct option_s, ColourCode) == 16, "ColourCode");
_Static_assert(offsetof(struct option_s, DISPLAY_TYPE) == 20, "DISPLAY_TYPE");
_Static_assert(offsetof(struct option_s, DISPLAY_ORIENTATION) == 21, "DISPLAY_ORIENTATION");
_Static_assert(offsetof(struct option_s, TOUCH_CS) == 22, "TOUCH_CS");
_Static_assert(offsetof(struct option_s, TOUCH_IRQ) == 23, "TOUCH_IRQ");
_Static_assert(offsetof(struct option_s, TOUCH_SWAPXY) == 24, "TOUCH_SWAPXY");
_Static_assert(offsetof(struct option_s, TOUCH_XZERO) == 28, "TOUCH_XZERO");
_Static_assert(offsetof(struct option_s, TOUCH_YZERO) == 32, "TOUCH_YZERO");
_Static_assert(offsetof(struct option_s, TOUCH_XSCALE) == 36, "TOUCH_XSCALE");
_Static_assert(offsetof(struct option_s, TOUCH_YSCALE) == 40, "TOUCH_YSCALE");
_Static_assert(offsetof(struct option_s, LCD_CD) == 44, "LCD_CD");
_Static_assert(offsetof(struct option_s, LCD_CS) == 45, "LCD_CS");
_Static_assert(offsetof(struct option_s, LCD_Reset) == 46, "LCD_Reset");
_Static_assert(offsetof(struct option_s, SerialCon) == 47, "SerialCon");
_Static_assert(offsetof(struct option_s, SDCARD_CS) == 48, "SDCARD_CS");
_Static_assert(offsetof(struct option_s, SD_CD) == 49, "SD_CD");
_Static_assert(offsetof(struct option_s, SD_WP) == 50, "SD_WP");
_Static_assert(offsetof(struct option_s, DISPLAY_BL) == 51, "DISPLAY_BL");
_Static_assert(offsetof(struct option_s, DISPLAY_CONSOLE) == 52, "DISPLAY_CONSOLE");
_Static_assert(offsetof(struct option_s, DefaultFont) == 53, "DefaultFont");
_Static_assert(offsetof(struct option_s, KeyboardConfig) == 54, "KeyboardConfig");
_Static_assert(offsetof(struct option_s, TOUCH_Click) == 55, "TOUCH_Click");
_Static_assert(offsetof(struct option_s, ProgFlashSize) == 56, "ProgFlashSize");
_Static_assert(offsetof(struct option_s, pins) == 60, "pins");

/* Services and records, each going through its slot at the moment of use. */
#define CurrentCpuSpeed (*(volatile unsigned int *)HostSlot(HostCpuClock))
#define Option          ((struct option_s *)HostSlot(HostOptions))
#define PinSetup(pin, code, option) \
    ((void (*)(int, int, int))HostSlot(HostPinSetup))((pin), (code), (option))
#define PinDrive(pin, code) ((void (*)(int, int))HostSlot(HostPinDrive))((pin), (code))
#define PinLevel(pin)       ((int (*)(int))HostSlot(HostPinLevel))((pin))

/* Pin codes for the services. The binding codes 5 and 101 mean what the host makes of
   them; tapsense relies only on sending them in the order its main uses. */
#define PIN_RELEASE    (-2) /* PinDrive: line released, reads high unless held low */
#define PIN_PULL_LOW   (-3) /* PinDrive: line pulled low */
#define PIN_PREPARE    5    /* PinDrive: sent once per pin by main, before its set-up */
#define PIN_READABLE   2    /* PinSetup: pin readable by PinLevel, release keeps it high */
#define PIN_OPEN_DRAIN 8    /* PinSetup: release and pull low work, PinLevel reads the line */
#define PIN_BIND       101  /* PinSetup: sent once per pin by main, after PIN_OPEN_DRAIN */

/*
 * Constant tables inside the code.
 *
 * A CFunction may hold no data section: the interpreter copies only the code
 * words, to an address of its own choosing, so a table in .rodata would be
 * left behind and its link-time address would point into the interpreter's
 * own flash. A table that must exist as memory (too large for immediates, or
 * indexed at run time) therefore lives among the instructions, and the code
 * finds it from the program counter:
 *
 *     bal  1f          # $ra = address of the word after the delay slot
 *     nop
 *     .word ...        # the table, branched over, never executed
 * 1:  move v0, $ra     # v0 = the table's address wherever the code runs
 *
 * CFUNCTION_WORDS(name, values...) defines a function name() that returns the
 * address of a table of 32-bit words; CFUNCTION_BYTES does the same for bytes
 * and CFUNCTION_STRING for one NUL-terminated string. The values are
 * assembler expressions (numbers, and + - * / | & << >> on them), not C
 * expressions. The table carries a symbol of type object with its size
 * (name_data), which tells the converter's check that these words are data.
 * The function is global and never inlined: the table exists once, and the
 * function is one of the block's own (a Merge block lists it as a comment
 * line). Declare it in other source files as "const unsigned int *name(void);".
 */
#define CFUNCTION_TEXT_(...) #__VA_ARGS__

#define CFUNCTION_TEXT_DATA_(name, type, directive, ...)                        \
    __attribute__((noinline)) const type *name(void);                         \
    __attribute__((noinline)) const type *name(void)                          \
    {                                                                         \
        const type *data_;                                                    \
        __asm__ volatile(".set push\n\t"                                       \
                         ".set noreorder\n\t"                                  \
                         "bal 1f\n\t"                                          \
                         "nop\n\t"                                             \
                         ".type " #name "_data, @object\n"                     \
                         #name "_data:\n\t"                                     \
                         directive " " CFUNCTION_TEXT_(__VA_ARGS__) "\n\t"     \
                         ".size " #name "_data, . - " #name "_data\n\t"          \
                         ".balign 4\n"                                         \
                         "1:\n\t"                                              \
                         "move %0, $31\n\t"                                    \
                         ".set pop"                                           \
                         : "=r"(data_)                                        \
                         :                                                    \
                         : "$31");                                            \
        return data_;                                                         \
    }

#define CFUNCTION_WORDS(name, ...) \
    CFUNCTION_TEXT_DATA_(name, unsigned int, ".word", __VA_ARGS__)
#define CFUNCTION_BYTES(name, ...) \
    CFUNCTION_TEXT_DATA_(name, unsigned char, ".byte", __VA_ARGS__)
#define CFUNCTION_STRING(name, literal) \
    CFUNCTION_TEXT_DATA_(name, char, ".asciz", literal)

#endif /* CFUNCTION_H */

/*
 * startup.S - the least start-up layer that makes a CFunction a complete image.
 *
 * The CFunction itself only ever runs inside the interpreter; this code never
 * reaches a CFunction. It gives the image its reset entry, a boot
 * exception vector and a general exception handler, so that a programmed chip
 * comes up in a defined, idle state. Every global name begins with "_", which
 * keeps these routines out of any CFunction listing made from the image.
 */
        .set    noreorder
        .set    nomips16

/* Reset, at 0xBFC00000 in boot flash: the image's entry point. */
        .section .reset, "ax", @progbits
        .align  2
        .globl  _reset
        .type   _reset, @function
        .ent    _reset
_reset:
        la      $sp, _stack_top
        /* Exceptions go to EBASE + 0x180 once Status.BEV is cleared. */
        la      $t0, _ebase_address
        mtc0    $t0, $15, 1             /* EBASE */
        mfc0    $t0, $12                /* Status */
        li      $t1, ~(1 << 22)
        and     $t0, $t0, $t1           /* BEV off */
        mtc0    $t0, $12
        ehb
        /* Nothing to run on its own: idle until the next reset. */
1:      wait
        b       1b
        nop
        .end    _reset
        .size   _reset, . - _reset

/* Boot exception vector, at 0xBFC00380: taken while Status.BEV is still set. */
        .section .bev_excpt, "ax", @progbits
        .align  2
        .globl  _bootstrap_exception_handler
        .type   _bootstrap_exception_handler, @function
        .ent    _bootstrap_exception_handler
_bootstrap_exception_handler:
1:      b       1b
        nop
        .end    _bootstrap_exception_handler
        .size   _bootstrap_exception_handler, . - _bootstrap_exception_handler

/* General exception handler, at EBASE + 0x180 in program flash. Its input section
   has a name of its own, so the linker script keeps it out of the CFunction's .text
   whatever the objects are called. */
        .section .exception_text, "ax", @progbits
        .align  4
        .globl  _general_exception_handler
        .type   _general_exception_handler, @function
        .ent    _general_exception_handler
_general_exception_handler:
1:      b       1b
        nop
        .end    _general_exception_handler
        .size   _general_exception_handler, . - _general_exception_handler

/* No executable stack: this object needs none. */
        .section .note.GNU-stack, "", @progbits

/*
 * 1 when a (a1:a0) or b (a3:a2) is a NaN, else 0. The high word doubled, a non-zero low word
 * in its bit 0, is above 0xFFE00000 for a NaN: four instructions an operand, where the
 * compiler's code takes two more.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __unorddf2
        .type   __unorddf2, @function
        .ent    __unorddf2
__unorddf2:
        sll     $t0, $a1, 1
        sltu    $t1, $zero, $a0
        or      $t0, $t0, $t1
        sll     $t2, $a3, 1
        sltu    $t3, $zero, $a2
        or      $t2, $t2, $t3
        lui     $t4, 0xFFE0
        sltu    $t0, $t4, $t0           /* a is a NaN */
        sltu    $t2, $t4, $t2           /* b is a NaN */
        jr      $ra
        or      $v0, $t0, $t2
        .end    __unorddf2
        .size   __unorddf2, .-__unorddf2

/*
 * binary32 (a0) to unsigned int: truncated toward zero, 0 below 1 and for a negative value or
 * a NaN, UINT_MAX from 2^32 up. With the hidden bit at bit 31, the significand shifted right
 * by 158 - e is the integer part.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __fixunssfsi
        .type   __fixunssfsi, @function
        .ent    __fixunssfsi
__fixunssfsi:
        bltz    $a0, 1f                 /* negative, -0, a negative NaN: 0 */
        ext     $t0, $a0, 23, 8
        li      $t1, 158
        subu    $t1, $t1, $t0           /* the shift */
        sltiu   $t2, $t1, 32
        beqz    $t2, 2f                 /* below 1, or 2^32 and above */
        sll     $t3, $a0, 8
        lui     $t4, 0x8000
        or      $t3, $t3, $t4           /* the significand with its hidden bit at bit 31 */
        jr      $ra
        srlv    $v0, $t3, $t1
1:      jr      $ra
        move    $v0, $zero
2:      bgez    $t1, 1b                 /* below 1 */
        lui     $t5, 0x7F80
        sltu    $t5, $t5, $a0           /* a NaN */
        jr      $ra
        addiu   $v0, $t5, -1            /* UINT_MAX, or 0 for a NaN */
        .end    __fixunssfsi
        .size   __fixunssfsi, .-__fixunssfsi

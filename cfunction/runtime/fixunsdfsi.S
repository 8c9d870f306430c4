/*
 * binary64 (a1:a0) to unsigned int: truncated toward zero, 0 below 1 and for a negative value
 * or a NaN, UINT_MAX from 2^32 up. The significand's top 32 bits, hidden bit at bit 31, shifted
 * right by 1054 - e are the integer part (the bits below them are fraction).
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __fixunsdfsi
        .type   __fixunsdfsi, @function
        .ent    __fixunsdfsi
__fixunsdfsi:
        bltz    $a1, 1f
        ext     $t0, $a1, 20, 11
        li      $t1, 1054
        subu    $t1, $t1, $t0           /* the shift */
        sltiu   $t2, $t1, 32
        beqz    $t2, 2f
        srl     $t3, $a0, 21            /* the low word's top eleven bits */
        ins     $t3, $a1, 11, 20        /* the high word's fraction above them */
        lui     $t4, 0x8000
        or      $t3, $t3, $t4
        jr      $ra
        srlv    $v0, $t3, $t1
1:      jr      $ra
        move    $v0, $zero
2:      bgez    $t1, 1b                 /* below 1 */
        lui     $t5, 0x7FF0
        sltu    $t6, $zero, $a0         /* a NaN: the high word, with a non-zero low word in */
        or      $t6, $a1, $t6           /* its bit 0, above infinity's */
        sltu    $t6, $t5, $t6
        jr      $ra
        addiu   $v0, $t6, -1
        .end    __fixunsdfsi
        .size   __fixunsdfsi, .-__fixunsdfsi

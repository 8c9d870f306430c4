/*
 * binary32 (a0) to unsigned long long (v1:v0): truncated toward zero, 0 below 1 and for a
 * negative value or a NaN, ULLONG_MAX from 2^64 up. The significand at the top of a 64-bit
 * word shifted right by 190 - e is the integer part.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __fixunssfdi
        .type   __fixunssfdi, @function
        .ent    __fixunssfdi
__fixunssfdi:
        bltz    $a0, 1f
        ext     $t0, $a0, 23, 8
        li      $t1, 190
        subu    $t1, $t1, $t0           /* the shift */
        sltiu   $t2, $t1, 64
        beqz    $t2, 2f
        sll     $t3, $a0, 8
        lui     $t4, 0x8000
        or      $t3, $t3, $t4           /* the high word, hidden bit at the top; the low word 0 */
        sltiu   $t2, $t1, 32
        beqz    $t2, 3f                 /* nothing left in the high word */
        srlv    $v1, $t3, $t1
        sll     $t3, $t3, 1             /* the low word: what leaves the high one, */
        xori    $t1, $t1, 31            /* shifted left by 32 - shift as 1 + (31 - shift) */
        jr      $ra
        sllv    $v0, $t3, $t1
3:      srlv    $v0, $t3, $t1           /* by shift - 32: the low five bits are the same */
        jr      $ra
        move    $v1, $zero
1:      move    $v1, $zero
        jr      $ra
        move    $v0, $zero
2:      bgez    $t1, 1b                 /* below 1 */
        lui     $t5, 0x7F80
        sltu    $t5, $t5, $a0           /* a NaN */
        addiu   $v0, $t5, -1
        jr      $ra
        move    $v1, $v0
        .end    __fixunssfdi
        .size   __fixunssfdi, .-__fixunssfdi

/*
 * binary64 (a1:a0) to unsigned long long (v1:v0): truncated toward zero, 0 below 1 and for a
 * negative value or a NaN, ULLONG_MAX from 2^64 up. The significand at the top of a 64-bit
 * word shifted right by 1086 - e is the integer part.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __fixunsdfdi
        .type   __fixunsdfdi, @function
        .ent    __fixunsdfdi
__fixunsdfdi:
        bltz    $a1, 1f
        ext     $t0, $a1, 20, 11
        li      $t1, 1086
        subu    $t1, $t1, $t0           /* the shift */
        sltiu   $t2, $t1, 64
        beqz    $t2, 2f
        srl     $t3, $a0, 21
        ins     $t3, $a1, 11, 20
        lui     $t4, 0x8000
        or      $t3, $t3, $t4           /* the significand's high word, hidden bit at the top */
        sll     $t6, $a0, 11            /* and its low word */
        sltiu   $t2, $t1, 32
        beqz    $t2, 3f
        srlv    $v1, $t3, $t1
        srlv    $v0, $t6, $t1
        sll     $t3, $t3, 1             /* the high word's bits shifted into the low word */
        xori    $t1, $t1, 31
        sllv    $t3, $t3, $t1
        jr      $ra
        or      $v0, $v0, $t3
3:      srlv    $v0, $t3, $t1
        jr      $ra
        move    $v1, $zero
1:      move    $v1, $zero
        jr      $ra
        move    $v0, $zero
2:      bgez    $t1, 1b                 /* below 1 */
        lui     $t5, 0x7FF0
        sltu    $t6, $zero, $a0         /* a NaN */
        or      $t6, $a1, $t6
        sltu    $t6, $t5, $t6
        addiu   $v0, $t6, -1
        jr      $ra
        move    $v1, $v0
        .end    __fixunsdfdi
        .size   __fixunsdfdi, .-__fixunsdfdi

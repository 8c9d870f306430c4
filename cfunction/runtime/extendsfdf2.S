/*
 * binary32 (a0) to binary64 (v1:v0), always exact; a NaN becomes the default NaN.
 *
 * A normal value moves as it is: the exponent field and the fraction shift right by three
 * (the fraction's last three bits to the top of the low word) and the exponent gains
 * 1023 - 127. A subnormal is normalised with clz; zeros and infinities keep their sign.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __extendsfdf2
        .type   __extendsfdf2, @function
        .ent    __extendsfdf2
__extendsfdf2:
        ext     $t0, $a0, 23, 8         /* the exponent field */
        addiu   $t1, $t0, -1
        sltiu   $t1, $t1, 254
        beqz    $t1, 1f                 /* zero, subnormal, infinity or NaN */
        sll     $v0, $a0, 29            /* the low word: the fraction's last three bits */
        ext     $v1, $a0, 3, 28         /* the exponent field and the fraction's first twenty */
        lui     $t2, 0x3800             /* (1023 - 127) << 20 */
        addu    $v1, $v1, $t2
        srl     $t3, $a0, 31
        jr      $ra
        ins     $v1, $t3, 31, 1         /* the sign */
1:      srl     $t3, $a0, 31
        bnez    $t0, 3f                 /* infinity or NaN */
        sll     $t4, $a0, 9             /* the fraction at the top */
        beqz    $t4, 2f                 /* a zero */
        clz     $t5, $t4                /* (delay) 22 - the place of the leading one */
        addiu   $t6, $t5, 1
        sllv    $t4, $t4, $t6           /* the leading one out, the rest at the top */
        sll     $v0, $t4, 20
        srl     $v1, $t4, 12
        li      $t7, 896                /* the exponent field: 1023 - 127 for a leading one at 22 */
        subu    $t7, $t7, $t5
        ins     $v1, $t7, 20, 11
        jr      $ra
        ins     $v1, $t3, 31, 1
2:      move    $v0, $zero
        jr      $ra
        sll     $v1, $t3, 31
3:      bnez    $t4, 4f
        move    $v0, $zero
        lui     $v1, 0x7FF0             /* an infinity keeps its sign */
        jr      $ra
        ins     $v1, $t3, 31, 1
4:      jr      $ra
        lui     $v1, 0x7FF8             /* the default NaN */
        .end    __extendsfdf2
        .size   __extendsfdf2, .-__extendsfdf2

/*
 * a (a1:a0) * b (a3:a2) in binary64, rounded to nearest, ties to even: v1:v0.
 *
 * The fast path takes two normal operands whose product is normal before rounding. The
 * 53-bit significands, as a high word of 21 bits and a low word, make the 106-bit product in
 * three multiplications, the two cross products summed in HI:LO by maddu; its four words W3..W0
 * hold the leading one at bit 104 or 105. The 53 bits from there are the result, the next 32 a
 * guard word with the rest ORed into its last bit; it rounds up above half, or at half with
 * the last bit odd, and a carry of the rounding moves the exponent field (to infinity past the
 * largest finite value). Everything else goes to the general path in C (muldf3_general.c).
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __muldf3
        .type   __muldf3, @function
        .ent    __muldf3
__muldf3:
        ext     $t0, $a1, 20, 11        /* ea */
        ext     $t1, $a3, 20, 11        /* eb */
        addiu   $t2, $t0, -1
        sltiu   $t2, $t2, 0x7FE
        beqz    $t2, .Lgeneral          /* a zero, subnormal, infinity or NaN */
        addiu   $t3, $t1, -1
        sltiu   $t3, $t3, 0x7FE
        beqz    $t3, .Lgeneral          /* b the same */
        addu    $t9, $t0, $t1           /* ea + eb: the exponent field is this less 1023, */
        addiu   $t9, $t9, -1024         /* or 1022 with the product's leading one at bit 105 */
        sltiu   $t2, $t9, 0x7FD         /* both within 1 .. 0x7FE */
        beqz    $t2, .Lgeneral          /* beyond the normal range, or at its edge */
        lui     $t4, 0x10
        ins     $t4, $a1, 0, 20         /* Ah: a's significand's high word */
        lui     $t5, 0x10
        ins     $t5, $a3, 0, 20         /* Bh */
        multu   $a0, $a2                /* Al Bl */
        mflo    $t6                     /* W0 */
        mfhi    $t7
        multu   $t4, $a2                /* Ah Bl + Al Bh, below 2^54 */
        maddu   $a0, $t5
        mflo    $t2
        mfhi    $t3
        multu   $t4, $t5                /* Ah Bh, below 2^42 */
        addu    $t7, $t7, $t2           /* W1 */
        sltu    $t2, $t7, $t2
        addu    $t3, $t3, $t2
        mflo    $t4
        mfhi    $t5
        addu    $t8, $t4, $t3           /* W2 */
        sltu    $t3, $t8, $t3
        addu    $t5, $t5, $t3           /* W3: bits 96 and up, 10 at most */
        srl     $t3, $t5, 9
        bnez    $t3, 1f                 /* the leading one at bit 105 */
        srl     $t2, $a1, 31
        sll     $v1, $t5, 12            /* at bit 104: the result is bits 104..52 */
        srl     $t3, $t8, 20
        or      $v1, $v1, $t3
        sll     $v0, $t8, 12
        srl     $t3, $t7, 20
        or      $v0, $v0, $t3
        sll     $t4, $t7, 12            /* the guard word: bits 51..20 */
        srl     $t3, $t6, 20
        or      $t4, $t4, $t3
        b       2f
        ext     $t3, $t6, 0, 20         /* the rest: sticky */
1:      sll     $v1, $t5, 11            /* at bit 105: bits 105..53, the exponent one up */
        srl     $t3, $t8, 21
        or      $v1, $v1, $t3
        sll     $v0, $t8, 11
        srl     $t3, $t7, 21
        or      $v0, $v0, $t3
        sll     $t4, $t7, 11
        srl     $t3, $t6, 21
        or      $t4, $t4, $t3
        addiu   $t9, $t9, 1
        ext     $t3, $t6, 0, 21
2:      sltu    $t3, $zero, $t3
        or      $t4, $t4, $t3
        srl     $t3, $a3, 31            /* the sign: a's xor b's */
        xor     $t2, $t2, $t3
        sll     $t9, $t9, 20            /* the exponent field less one: the hidden bit adds it */
        addu    $v1, $v1, $t9
        sll     $t2, $t2, 31
        or      $v1, $v1, $t2
        lui     $t8, 0x8000             /* round: up above 2^31 less the last bit */
        andi    $t3, $v0, 1
        subu    $t8, $t8, $t3
        sltu    $t8, $t8, $t4
        addu    $v0, $v0, $t8
        sltu    $t8, $v0, $t8
        jr      $ra
        addu    $v1, $v1, $t8

.Lgeneral:
        b       __cf_muldf3_general
        nop
        .end    __muldf3
        .size   __muldf3, .-__muldf3

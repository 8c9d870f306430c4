/*
 * a (a1:a0) + b (a3:a2) in binary64, rounded to nearest, ties to even: v1:v0.
 *
 * The fast path takes two normal operands, the one of the larger exponent called a. b's
 * significand, hidden bit and all, is shifted right to a's exponent, the bits that leave it
 * kept in a guard word (exactly up to 32 places, beyond that with the rest ORed into its last
 * bit), and added to or taken from a's own bit pattern: a carry out of the fraction, or a
 * borrow into it, moves the exponent field by itself. Only a sum of 54 bits needs one place
 * right, and a difference of 52 bits one place left. The result rounds up when the guard
 * word is above half, or at half with the last bit odd; a carry of the rounding moves the
 * exponent field too, to infinity past the largest finite value.
 *
 * A difference that loses more than one place (of operands at one exponent, or a place apart)
 * is exact: it is normalised with clz, into a subnormal where the exponent runs out. A zero
 * added to a finite value gives that value at once; a subnormal beside a normal one above the
 * lowest binade is normalised first and takes the same path, at an exponent below 1, and beside
 * a value of exponent 0 or 1 the two add as integers. Infinities and NaNs are decided last: a
 * NaN, or infinities of opposite signs, give the default NaN, any other sum is the infinity.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __adddf3
        .type   __adddf3, @function
        .ent    __adddf3
__adddf3:
        ext     $t0, $a1, 20, 11        /* ea */
        ext     $t1, $a3, 20, 11        /* eb */
        subu    $t2, $t0, $t1           /* d = ea - eb */
        bltz    $t2, .Lswap             /* b is the larger */
        xor     $t9, $a1, $a3           /* bit 31: the signs differ, a subtraction */
        beqz    $t1, .Lbsmall           /* b zero or subnormal */
        sltiu   $t3, $t0, 0x7FF
        beqz    $t3, .Lgeneral          /* a infinity or NaN */
.Lchecked:
        sltiu   $t3, $t2, 32
        beqz    $t3, .Lfar              /* b's high word moves into the low one */
        lui     $t4, 0x10
        ins     $t4, $a3, 0, 20         /* b's significand's high word, hidden bit at bit 20 */
        beqz    $t2, .Lsame
        negu    $t3, $t2                /* 32 - d in the low five bits */
        sllv    $t5, $a2, $t3           /* the guard word: what leaves b's low word */
        srlv    $t6, $a2, $t2
        sllv    $t7, $t4, $t3
        or      $t6, $t6, $t7           /* b's low word, aligned */
        srlv    $t4, $t4, $t2           /* b's high word, aligned */
.Laligned:                              /* b aligned to a: t4:t6, the bits below it in t5 */
        bltz    $t9, .Lsubtract
        addu    $v0, $a0, $t6
        sltu    $t3, $v0, $a0           /* the low words' carry */
        addu    $v1, $a1, $t4
        addu    $v1, $v1, $t3           /* onto a's pattern */
        xor     $t7, $v1, $a1
        srl     $t7, $t7, 20
        bnez    $t7, .Lcarry            /* the exponent field moved: the sum has 54 bits */
        lui     $t8, 0x8000
.Lround:                                /* v1:v0 the result, t5 the bits below it; t8 = 2^31 */
        andi    $t7, $v0, 1
        subu    $t8, $t8, $t7           /* above 2^31 less the last bit: up */
        sltu    $t8, $t8, $t5
        addu    $v0, $v0, $t8
        sltu    $t8, $v0, $t8
        jr      $ra
        addu    $v1, $v1, $t8

.Lcarry:                                /* one place right, the exponent up one */
        lui     $t8, 0x10
        ins     $t8, $a1, 0, 20
        addu    $t8, $t8, $t4
        addu    $t8, $t8, $t3           /* the sum's high word: 22 bits */
        andi    $t7, $t5, 1
        srl     $t5, $t5, 1
        or      $t5, $t5, $t7           /* the guard word's last bit stays sticky */
        sll     $t7, $v0, 31
        or      $t5, $t5, $t7
        srl     $v0, $v0, 1
        sll     $t7, $t8, 31
        or      $v0, $v0, $t7
        srl     $t8, $t8, 1
        srl     $v1, $a1, 20
        sll     $v1, $v1, 20            /* a's sign and exponent field; the hidden bit adds one */
        addu    $v1, $v1, $t8
        ext     $t7, $v1, 20, 11
        xori    $t7, $t7, 0x7FF
        bnez    $t7, .Lround
        lui     $t8, 0x8000
        srl     $v1, $a1, 31            /* past the largest finite value: infinity */
        sll     $v1, $v1, 31
        lui     $t7, 0x7FF0
        or      $v1, $v1, $t7
        jr      $ra
        move    $v0, $zero

.Lsubtract:                             /* a's magnitude less b's; a the larger */
        sltu    $t7, $zero, $t5         /* the guard word's borrow */
        negu    $t5, $t5
        sltu    $t8, $a0, $t6
        subu    $v0, $a0, $t6
        sltu    $t3, $v0, $t7
        subu    $v0, $v0, $t7
        or      $t8, $t8, $t3           /* the low word's borrow */
        subu    $v1, $a1, $t4
        subu    $v1, $v1, $t8           /* off a's pattern */
        xor     $t7, $v1, $a1
        srl     $t7, $t7, 20
        beqz    $t7, .Lround
        lui     $t8, 0x8000
        ext     $t7, $v1, 0, 20         /* the exponent field went down: the high word, 52 bits */
        srl     $t3, $t7, 19
        beqz    $t3, .Lheavy            /* more places lost */
        srl     $t3, $v0, 31
        addu    $v1, $v1, $t7           /* one place left, the exponent down one */
        lui     $t7, 0x10
        subu    $v1, $v1, $t7
        addu    $v1, $v1, $t3
        sll     $v0, $v0, 1
        srl     $t3, $t5, 31
        or      $v0, $v0, $t3
        b       .Lround
        sll     $t5, $t5, 1

.Lsame:                                 /* one exponent: nothing to shift */
        bltz    $t9, .Lcancel           /* a difference: cancellation */
        move    $t5, $zero
        b       .Laligned
        move    $t6, $a2

.Lcancel:                               /* a - b at one exponent: exact, perhaps negative */
        lui     $t7, 0x10
        ins     $t7, $a1, 0, 20
        sltu    $t3, $a0, $a2
        subu    $t6, $a0, $a2
        subu    $t7, $t7, $t4
        subu    $t7, $t7, $t3           /* D = a's significand less b's */
        srl     $t8, $a1, 31
        bgez    $t7, 1f
        sll     $t8, $t8, 31            /* a's sign */
        sltu    $t3, $zero, $t6         /* below zero: D negated, and b's sign */
        negu    $t6, $t6
        negu    $t7, $t7
        subu    $t7, $t7, $t3
        lui     $t3, 0x8000
        xor     $t8, $t8, $t3
1:      or      $t3, $t7, $t6
        bnez    $t3, .Lexact
        move    $v0, $zero
        jr      $ra                     /* x - x is +0 */
        move    $v1, $zero

.Lheavy:                                /* a place apart, more than one place lost: exact */
        sll     $t7, $t7, 1
        or      $t7, $t7, $t3
        sll     $t6, $v0, 1
        srl     $t3, $t5, 31
        or      $t6, $t6, $t3           /* D = 2 a - b, at b's exponent */
        addiu   $t0, $t0, -1
        srl     $t8, $a1, 31
        sll     $t8, $t8, 31
.Lexact:                                /* D (t7:t6) below 2^52, not zero, at exponent t0; sign t8 */
        bnez    $t7, 1f
        clz     $t3, $t7
        clz     $t3, $t6
        addiu   $t3, $t3, 32
1:      addiu   $t3, $t3, -11           /* the shift that puts the leading one at bit 52 */
        subu    $t1, $t0, $t3           /* the exponent field after it */
        bgtz    $t1, 2f
        nop
        addiu   $t3, $t0, -1            /* below the normal range: shifted by E - 1 alone, */
        beqz    $t3, 4f                 /* a subnormal (exponent field 0, and no hidden bit) */
        li      $t1, 1
2:      sltiu   $t2, $t3, 32
        beqz    $t2, 3f
        negu    $t4, $t3
        sllv    $t7, $t7, $t3
        srlv    $t5, $t6, $t4
        or      $t7, $t7, $t5
        b       4f
        sllv    $t6, $t6, $t3
3:      sllv    $t7, $t6, $t3           /* by k - 32 */
        move    $t6, $zero
4:      addiu   $t1, $t1, -1            /* the hidden bit adds the last one */
        sll     $t1, $t1, 20
        addu    $v1, $t7, $t1
        or      $v1, $v1, $t8
        jr      $ra
        move    $v0, $t6

.Lfar:                                  /* d >= 32; t4 = 2^20 */
        sltiu   $t3, $t2, 56
        beqz    $t3, .Lnegligible
        ins     $t4, $a3, 0, 20
        addiu   $t3, $t2, -32           /* the shift past the first word */
        beqz    $t3, 1f
        negu    $t7, $t3
        sllv    $t8, $a2, $t7           /* what leaves the guard word: sticky */
        sltu    $t8, $zero, $t8
        srlv    $t5, $a2, $t3
        sllv    $t6, $t4, $t7
        or      $t5, $t5, $t6
        or      $t5, $t5, $t8
        srlv    $t6, $t4, $t3
        b       .Laligned
        move    $t4, $zero
1:      move    $t5, $a2
        move    $t6, $t4
        b       .Laligned
        move    $t4, $zero
.Lnegligible:                           /* b below an eighth of a's last place: a */
        move    $v0, $a0
        jr      $ra
        move    $v1, $a1

.Lswap:                                 /* b the larger: the same with the roles exchanged */
        beqz    $t0, .Lasmall           /* a zero or subnormal */
        sltiu   $t3, $t1, 0x7FF
        beqz    $t3, .Lgeneral          /* b infinity or NaN */
        negu    $t2, $t2
        sltiu   $t3, $t2, 32
        beqz    $t3, .Lexchange
        lui     $t4, 0x10
        ins     $t4, $a1, 0, 20
        negu    $t3, $t2
        sllv    $t5, $a0, $t3
        srlv    $t6, $a0, $t2
        sllv    $t7, $t4, $t3
        or      $t6, $t6, $t7
        srlv    $t4, $t4, $t2
        move    $t0, $t1                /* b's exponent, the larger */
        move    $a0, $a2
        b       .Laligned
        move    $a1, $a3
.Lexchange:                             /* a and b exchanged, for the far path of a the larger */
        move    $t3, $a0
        move    $a0, $a2
        move    $a2, $t3
        move    $t3, $a1
        move    $a1, $a3
        move    $a3, $t3
        move    $t3, $t0
        move    $t0, $t1
        b       .Lchecked
        move    $t1, $t3

.Lbsmall:                               /* a finite a plus a zero b is a */
        sll     $t3, $a3, 1
        or      $t3, $t3, $a2
        bnez    $t3, .Lbsubnormal
        sltiu   $t3, $t0, 0x7FF
        beqz    $t3, .Lgeneral          /* a infinity or NaN */
        sll     $t3, $a1, 1
        or      $t3, $t3, $a0
        move    $v0, $a0
        bnez    $t3, 1f
        move    $v1, $a1
        and     $v1, $a1, $a3           /* two zeros: -0 only when both are */
1:      jr      $ra
        nop
.Lasmall:                               /* a zero a plus a normal b is b */
        sll     $t3, $a1, 1
        or      $t3, $t3, $a0
        bnez    $t3, .Lasubnormal
        addiu   $t3, $t1, -1
        sltiu   $t3, $t3, 0x7FE
        beqz    $t3, .Lgeneral          /* b infinity or NaN */
        move    $v0, $a2
        jr      $ra
        move    $v1, $a3

.Lbsubnormal:                           /* b subnormal, a normal above the lowest binade: */
        sltiu   $t3, $t0, 2             /* b's significand normalised, at an exponent below 1 */
        bnez    $t3, .Ltiny
        sltiu   $t3, $t0, 0x7FF
        beqz    $t3, .Lgeneral
        ext     $t4, $a3, 0, 20
        bnez    $t4, 1f
        clz     $t3, $t4
        clz     $t3, $a2
        addiu   $t3, $t3, 32
1:      addiu   $t3, $t3, -11           /* the shift k that puts the leading one at bit 52 */
        sltiu   $t5, $t3, 32
        beqz    $t5, 2f
        negu    $t5, $t3
        sllv    $a3, $t4, $t3
        srlv    $t5, $a2, $t5
        or      $a3, $a3, $t5
        b       3f
        sllv    $a2, $a2, $t3
2:      sllv    $a3, $a2, $t3           /* by k - 32 */
        move    $a2, $zero
3:      addu    $t2, $t0, $t3
        b       .Lchecked
        addiu   $t2, $t2, -1            /* d = ea - (1 - k) */
.Lasubnormal:                           /* the same with the roles exchanged */
        sltiu   $t3, $t1, 2
        bnez    $t3, .Ltiny
        sltiu   $t3, $t1, 0x7FF
        beqz    $t3, .Lgeneral
        ext     $t4, $a1, 0, 20
        bnez    $t4, 1f
        clz     $t3, $t4
        clz     $t3, $a0
        addiu   $t3, $t3, 32
1:      addiu   $t3, $t3, -11
        sltiu   $t5, $t3, 32
        beqz    $t5, 2f
        negu    $t5, $t3
        sllv    $a1, $t4, $t3
        srlv    $t5, $a0, $t5
        or      $a1, $a1, $t5
        b       3f
        sllv    $a0, $a0, $t3
2:      sllv    $a1, $a0, $t3
        move    $a0, $zero
3:      addu    $t2, $t1, $t3
        addiu   $t2, $t2, -1            /* d = eb - (1 - k) */
        b       .Lexchange
        move    $t0, $zero              /* (exchanged into eb: not read again) */

.Ltiny:                                 /* a subnormal and one of exponent 0 or 1: */
        ext     $t4, $a1, 0, 31         /* the magnitudes are the significands, both */
        ext     $t5, $a3, 0, 31         /* in units of the smallest subnormal */
        bltz    $t9, 1f
        addu    $v0, $a0, $a2           /* the same signs: the sum, exact below 2^53 */
        sltu    $t3, $v0, $a0
        addu    $t6, $t4, $t5
        addu    $t6, $t6, $t3
        srl     $t3, $t6, 21
        bnez    $t3, 4f                 /* 2^53 or more: a place to round */
        srl     $v1, $a1, 31
        sll     $v1, $v1, 31
        jr      $ra
        or      $v1, $v1, $t6
4:      andi    $t3, $v0, 1             /* exponent 2: the sum halved, a tie to even */
        srl     $v0, $v0, 1
        sll     $t7, $t6, 31
        or      $v0, $v0, $t7
        srl     $t6, $t6, 1
        and     $t3, $t3, $v0
        addu    $v0, $v0, $t3
        sltu    $t3, $v0, $t3
        addu    $t6, $t6, $t3
        lui     $t7, 0x10               /* the halved sum's leading one adds the exponent's other one */
        addu    $t6, $t6, $t7
        sll     $v1, $v1, 31
        jr      $ra
        or      $v1, $v1, $t6
1:      sltu    $t3, $a0, $a2           /* signs apart: the larger less the smaller, exact */
        subu    $v0, $a0, $a2
        subu    $t6, $t4, $t5
        subu    $t6, $t6, $t3           /* a's magnitude less b's */
        srl     $t8, $a1, 31
        bgez    $t6, 2f
        sll     $t8, $t8, 31
        sltu    $t3, $zero, $v0         /* below zero: negated, with b's sign */
        negu    $v0, $v0
        negu    $t6, $t6
        subu    $t6, $t6, $t3
        srl     $t8, $a3, 31
        sll     $t8, $t8, 31
2:      or      $t3, $t6, $v0
        beqz    $t3, 3f                 /* x - x is +0 */
        move    $v1, $t6
        or      $v1, $v1, $t8
3:      jr      $ra
        nop

.Lgeneral:                              /* a or b infinity or NaN */
        sll     $t0, $a1, 1             /* the high words doubled, a non-zero low word in bit 0: */
        sltu    $t1, $zero, $a0         /* 0xFFE00000 for an infinity, above for a NaN */
        or      $t0, $t0, $t1
        sll     $t2, $a3, 1
        sltu    $t3, $zero, $a2
        or      $t2, $t2, $t3
        lui     $t4, 0xFFE0
        sltu    $t5, $t4, $t0
        sltu    $t6, $t4, $t2
        or      $t5, $t5, $t6
        bnez    $t5, 3f                 /* a NaN: the default NaN */
        nop
        bne     $t0, $t4, 2f            /* a finite: b, the infinity */
        nop
        bne     $t2, $t4, 1f            /* b finite: a */
        nop
        bltz    $t9, 3f                 /* infinities of opposite signs: invalid */
        nop
1:      move    $v0, $a0
        jr      $ra
        move    $v1, $a1
2:      move    $v0, $a2
        jr      $ra
        move    $v1, $a3
3:      move    $v0, $zero
        jr      $ra
        lui     $v1, 0x7FF8
        .end    __adddf3
        .size   __adddf3, .-__adddf3

/*
 * a (a0) + b (a1) in binary32, rounded to nearest, ties to even: v0.
 *
 * As __adddf3 (adddf3.S) in one word: two normal operands, a the one of the larger exponent;
 * b's significand with its hidden bit shifted right to a's exponent, the bits that leave it
 * kept exactly in a guard word, and added to or taken from a's bit pattern, whose exponent
 * field a carry or a borrow moves by itself. A sum of 25 bits goes one place right, a
 * difference of 23 one place left; a difference that loses more is exact and normalised with
 * clz (into a subnormal where the exponent runs out). One rounding: up when the guard word is
 * above half, or at half with the last bit odd. A zero added to a finite value gives it at
 * once; a subnormal b is b's significand at exponent 1, and beside a value of exponent 0 or 1
 * the two add as integers. Infinities and NaNs are decided last: a NaN, or infinities of
 * opposite signs, give the default NaN, any other sum is the infinity.
 */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __addsf3
        .type   __addsf3, @function
        .ent    __addsf3
__addsf3:
        ext     $t0, $a0, 23, 8         /* ea */
        ext     $t1, $a1, 23, 8         /* eb */
        subu    $t2, $t0, $t1           /* d = ea - eb */
        bltz    $t2, .Lswap
        xor     $t9, $a0, $a1           /* bit 31: the signs differ, a subtraction */
.Lordered:
        beqz    $t1, .Lbsmall           /* b zero or subnormal */
        sltiu   $t3, $t0, 0xFF
        beqz    $t3, .Lgeneral          /* a infinity or NaN */
        sltiu   $t3, $t2, 32
        beqz    $t3, .Lnegligible       /* b below a quarter of a's last place */
        lui     $t4, 0x80
        ins     $t4, $a1, 0, 23         /* b's significand, hidden bit at bit 23 */
.Lshift:
        beqz    $t2, .Lsame
        negu    $t3, $t2                /* 32 - d in the low five bits */
        sllv    $t5, $t4, $t3           /* the guard word: what leaves b's significand */
        srlv    $t4, $t4, $t2           /* b's significand, aligned */
.Laligned:
        bltz    $t9, .Lsubtract
        addu    $v0, $a0, $t4           /* onto a's pattern */
        xor     $t7, $v0, $a0
        srl     $t7, $t7, 23
        bnez    $t7, .Lcarry            /* the exponent field moved: the sum has 25 bits */
        lui     $t8, 0x8000
.Lround:                                /* v0 the result, t5 the bits below it; t8 = 2^31 */
        andi    $t7, $v0, 1
        subu    $t8, $t8, $t7
        sltu    $t8, $t8, $t5
        jr      $ra
        addu    $v0, $v0, $t8

.Lcarry:                                /* one place right, the exponent up one */
        lui     $t8, 0x80
        ins     $t8, $a0, 0, 23
        addu    $t8, $t8, $t4           /* the sum's significand: 25 bits */
        andi    $t7, $t5, 1
        srl     $t5, $t5, 1
        or      $t5, $t5, $t7           /* the guard word's last bit stays sticky */
        sll     $t7, $t8, 31
        or      $t5, $t5, $t7
        srl     $t8, $t8, 1
        srl     $v0, $a0, 23
        sll     $v0, $v0, 23            /* a's sign and exponent field; the hidden bit adds one */
        addu    $v0, $v0, $t8
        ext     $t7, $v0, 23, 8
        xori    $t7, $t7, 0xFF
        bnez    $t7, .Lround
        lui     $t8, 0x8000
        srl     $v0, $a0, 31            /* past the largest finite value: infinity */
        sll     $v0, $v0, 31
        lui     $t7, 0x7F80
        jr      $ra
        or      $v0, $v0, $t7

.Lsubtract:                             /* a's magnitude less b's; a the larger */
        sltu    $t7, $zero, $t5         /* the guard word's borrow */
        negu    $t5, $t5
        subu    $v0, $a0, $t4
        subu    $v0, $v0, $t7           /* off a's pattern */
        xor     $t7, $v0, $a0
        srl     $t7, $t7, 23
        beqz    $t7, .Lround
        lui     $t8, 0x8000
        ext     $t7, $v0, 0, 23         /* the exponent field went down: the significand, 23 bits */
        srl     $t3, $t7, 22
        beqz    $t3, .Lheavy            /* more places lost */
        srl     $t3, $t5, 31
        addu    $v0, $v0, $t7           /* one place left, the exponent down one */
        lui     $t7, 0x80
        subu    $v0, $v0, $t7
        addu    $v0, $v0, $t3
        b       .Lround
        sll     $t5, $t5, 1

.Lheavy:                                /* a place apart, more than one place lost: exact */
        sll     $t7, $t7, 1
        or      $t7, $t7, $t3           /* D = 2 a - b, at b's exponent */
        addiu   $t0, $t0, -1
        srl     $t8, $a0, 31
        sll     $t8, $t8, 31
.Lexact:                                /* D (t7) below 2^23, not zero, at exponent t0; sign t8 */
        clz     $t3, $t7
        addiu   $t3, $t3, -8            /* the shift that puts the leading one at bit 23 */
        subu    $t1, $t0, $t3           /* the exponent field after it */
        bgtz    $t1, 1f
        nop
        addiu   $t3, $t0, -1            /* below the normal range: shifted by E - 1 alone, */
        li      $t1, 1                  /* a subnormal */
1:      sllv    $t7, $t7, $t3
        addiu   $t1, $t1, -1            /* the hidden bit adds the last one */
        sll     $t1, $t1, 23
        addu    $v0, $t7, $t1
        jr      $ra
        or      $v0, $v0, $t8

.Lsame:                                 /* one exponent: nothing to shift */
        bltz    $t9, .Lcancel
        move    $t5, $zero
        b       .Laligned
        nop
.Lcancel:                               /* a - b at one exponent: exact, perhaps negative */
        lui     $t7, 0x80
        ins     $t7, $a0, 0, 23
        subu    $t7, $t7, $t4           /* D = a's significand less b's */
        srl     $t8, $a0, 31
        bgez    $t7, 1f
        sll     $t8, $t8, 31            /* a's sign */
        negu    $t7, $t7                /* below zero: D negated, and b's sign */
        lui     $t3, 0x8000
        xor     $t8, $t8, $t3
1:      bnez    $t7, .Lexact
        nop
        jr      $ra                     /* x - x is +0 */
        move    $v0, $zero

.Lnegligible:                           /* d >= 32: a */
        jr      $ra
        move    $v0, $a0

.Lswap:                                 /* b the larger: a and b exchanged */
        move    $t3, $a0
        move    $a0, $a1
        move    $a1, $t3
        move    $t3, $t0
        move    $t0, $t1
        move    $t1, $t3
        b       .Lordered
        negu    $t2, $t2

.Lbsmall:                               /* b zero or subnormal */
        ext     $t4, $a1, 0, 23
        beqz    $t4, .Lbzero
        sltiu   $t3, $t0, 0xFF
        beqz    $t3, .Lgeneral          /* a infinity or NaN */
        sltiu   $t3, $t0, 2
        bnez    $t3, .Ltiny             /* a of exponent 0 or 1 too */
        addiu   $t2, $t0, -1            /* b's significand (no hidden bit) at exponent 1 */
        sltiu   $t3, $t2, 32
        bnez    $t3, .Lshift
        nop
        jr      $ra
        move    $v0, $a0
.Lbzero:                                /* a finite a plus a zero b is a */
        beqz    $t3, .Lgeneral          /* a infinity or NaN */
        sll     $t3, $a0, 1
        bnez    $t3, 1f
        move    $v0, $a0
        and     $v0, $a0, $a1           /* two zeros: -0 only when both are */
1:      jr      $ra
        nop
.Ltiny:                                 /* b subnormal, a of exponent 0 or 1: the magnitudes are */
        ext     $t4, $a0, 0, 31         /* the significands, in units of the smallest subnormal */
        ext     $t5, $a1, 0, 31
        bltz    $t9, 2f
        srl     $t8, $a0, 31
        addu    $v0, $t4, $t5           /* the same signs: the sum, exact below 2^24 */
        srl     $t3, $v0, 24
        beqz    $t3, 1f
        sll     $t8, $t8, 31
        andi    $t3, $v0, 1             /* exponent 2: the sum halved, a tie to even */
        srl     $v0, $v0, 1
        and     $t3, $t3, $v0
        addu    $v0, $v0, $t3
        lui     $t3, 0x80
        addu    $v0, $v0, $t3
1:      jr      $ra
        or      $v0, $v0, $t8
2:      subu    $v0, $t4, $t5           /* signs apart: the larger less the smaller, exact */
        bgez    $v0, 3f
        sll     $t8, $t8, 31
        negu    $v0, $v0
        srl     $t8, $a1, 31
        sll     $t8, $t8, 31
3:      beqz    $v0, 4f                 /* x - x is +0 */
        nop
        or      $v0, $v0, $t8
4:      jr      $ra
        nop

.Lgeneral:                              /* a or b infinity or NaN */
        sll     $t0, $a0, 1             /* doubled: 0xFF000000 for an infinity, above for a NaN */
        sll     $t2, $a1, 1
        lui     $t4, 0xFF00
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
1:      jr      $ra
        move    $v0, $a0
2:      jr      $ra
        move    $v0, $a1
3:      jr      $ra
        lui     $v0, 0x7FC0
        .end    __addsf3
        .size   __addsf3, .-__addsf3

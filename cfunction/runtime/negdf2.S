/* -a in binary64: the sign bit flipped, of a NaN too. One instruction fewer than the compiler's. */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __negdf2
        .type   __negdf2, @function
        .ent    __negdf2
__negdf2:
        lui     $t0, 0x8000
        xor     $v1, $a1, $t0
        jr      $ra
        move    $v0, $a0
        .end    __negdf2
        .size   __negdf2, .-__negdf2

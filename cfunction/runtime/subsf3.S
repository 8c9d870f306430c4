/* a - b in binary32: a + (-b), in __addsf3 (addsf3.S). */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __subsf3
        .type   __subsf3, @function
        .ent    __subsf3
__subsf3:
        lui     $t0, 0x8000
        b       __addsf3
        xor     $a1, $a1, $t0           /* b's sign flipped */
        .end    __subsf3
        .size   __subsf3, .-__subsf3

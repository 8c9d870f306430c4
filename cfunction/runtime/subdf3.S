/* a - b in binary64: a + (-b), in __adddf3 (adddf3.S). */
        .set    noreorder
        .set    nomips16
        .text
        .align  2
        .globl  __subdf3
        .type   __subdf3, @function
        .ent    __subdf3
__subdf3:
        lui     $t0, 0x8000
        b       __adddf3
        xor     $a3, $a3, $t0           /* b's sign flipped */
        .end    __subdf3
        .size   __subdf3, .-__subdf3

# cfsim: --call main 5 0 --call blink 2 --call branchy --call-basic high_word 0 --call main 99 0
set pagination off
set confirm off
file @IMAGE@
target remote :@PORT@
# Stopped before main's first instruction, with main's arguments in place.
printf "start pc=%#x a0=%#x a1=%#x\n", $pc, $a0, $a1
# The first read of main's first argument, a BASIC INTEGER.
awatch -location *a
continue
delete
break scale
continue
bt
finish
delete
# A BASIC argument: the INTEGER main's second argument points to, wherever it lies.
watch -location *b
continue
delete
# gdb takes main for the start of the stack unless told otherwise: finish out of main needs it.
set backtrace past-main on
finish
# The port register LATB, written through LATBSET and LATBCLR in the next call.
watch *(volatile unsigned *)0xBF886130
continue
continue
continue
continue
delete
# Across a branch and its delay slot, and a return and its delay slot: gdb steps on through a
# delay slot by itself.
break *branchy
continue
stepi
printf "step %d v0=%d\n", $pc - (unsigned) branchy, $v0
stepi
printf "step %d v0=%d\n", $pc - (unsigned) branchy, $v0
stepi
printf "returned pc=%#x v0=%d\n", $pc, $v0
delete
# Stopped at a breakpoint on the store that changes a watched INTEGER: going on, the store still
# sets the watchpoint off, as on the chip.
break *((char *) high_word + 8)
continue
watch -location *(long long *) $a0
continue
delete
# main 99 stores through a null pointer.
continue
bt
info registers cause badvaddr
continue

# cfsim: --call main 5 0 --call main 6 0 --call wait_ticks 1000
set pagination off
file @IMAGE@
target remote :@PORT@
# On the word that moves the stack pointer: the first call goes past it, the second stops.
break *main
continue
printf "second call: *a=%d\n", (int) *a
delete
# On a read of the core timer, in a function the wait calls on every turn.
break *count
continue
continue
printf "count calls seen\n"
delete
continue

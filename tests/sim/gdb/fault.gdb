# cfsim: --call FUNCTION ARG: the call fails at its first fault
set pagination off
file @IMAGE@
target remote :@PORT@
continue
printf "stopped at %#x\n", $pc
info registers cause badvaddr
continue

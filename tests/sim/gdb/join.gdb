# cfsim: IMAGE --join --call-plain blink 2 --call-plain blink 3
set pagination off
file @IMAGE@
target remote :@PORT@
break debug_target.c:30
continue
bt
stepi
stepi
delete
# Stops in the next call too, then on to the end without a breakpoint.
break debug_target.c:31
continue
continue
continue
delete
continue

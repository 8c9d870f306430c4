# cfsim: IMAGE --join --call-plain blink 2
set pagination off
file @IMAGE@
target remote :@PORT@
break debug_target.c:30
continue
bt
delete
continue

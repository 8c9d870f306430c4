# cfsim: --call wait_ticks 100000 --call spin 1
set pagination off
set confirm off
file @IMAGE@
target remote :@PORT@
# A breakpoint inside the wait: every turn stops, none is jumped over.
break debug_target.c:48
continue
continue
# The second turn, some microseconds into a wait of 5 ms; the code reads as the listing has it
# (the Count read, not the word the loader ran in its place).
monitor time
x/2i count
delete
finish
# Ctrl-C in half a second, as a user would press it, in the endless loop of spin, the next call.
python import os, signal, threading; threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
continue
bt 1
monitor time
monitor pins
monitor bus
monitor help
monitor nonsense
kill

# cfsim: --call main 5 0 --call blink 2
set pagination off
file @IMAGE@
target remote :@PORT@
detach

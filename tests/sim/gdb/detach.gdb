# cfsim: LISTING --elf IMAGE --call main 5 0 --call blink 2
set pagination off
file @IMAGE@
target remote :@PORT@
# The image's symbols where cfsim loaded the listing.
info symbol $pc
detach

# cfsim: MODULE-IMAGE --call main 3 4 --call FT6206_Read_Reg 0xA3 0
set pagination off
file @IMAGE@
target remote :@PORT@
break FT6206_Read_Reg
continue
finish
# The transfers so far, and the lines the module drives.
monitor bus
monitor pins
continue

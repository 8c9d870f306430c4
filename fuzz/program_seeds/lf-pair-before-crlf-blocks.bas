'  File drv.bas  written 24-Dec-2025  12:00:00
'
CFunction c
    00000000
    CCCCCCCC 
End CFunction
'
CFunction a
    00000000
    AAAAAAAA 
End CFunction
'
CFunction b
    00000000
    BBBBBBBB 
End CFunction
Print 1

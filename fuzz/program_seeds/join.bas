Print 1
'  File drv.bas  written 01-Jan-1970  00:00:00
'
CFunction a
 1
End CFunction
'
CFunction c
End CFunction

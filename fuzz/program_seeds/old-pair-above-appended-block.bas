CFunction x
End CFunction
'
'  File drv.bas  written 01-Jan-1970  00:00:00
'
cfunùëion b
End CFunction

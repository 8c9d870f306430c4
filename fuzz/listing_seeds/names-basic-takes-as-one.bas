'  File names.bas  written 01-Jan-1970  00:00:00
'
CFunction Foo
    00000000
    03E00008 00000000 
End CFunction
'
CFunction foo
    00000000
    03E00008 24020001 
End CFunction
'
CFunction x.y
    00000000
    03E00008 24020002 
End CFunction

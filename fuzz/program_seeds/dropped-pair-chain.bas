'
'  File drv.bas  written 01-Jan-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX8860  0n 00-Jan-1970  00800:00
'
cfunction þþþþþþþþþÿþþþþ x
End CFunction
'
'  File drì.bas  written 01-Jan-8860  00:00:00
'
cfunction þþþþþþÿþþþþ x
End CFunction
'
'  File drv.bas  written 01-Jan-8860  00:00:00
'
cfunction þþþþþþþþþþþaþþþb
Endþþþþþþþþþþþaþþþb
End CFunction

''
' nction şşFunction
'
ùùùùùùùùùùùùùùùùùùùùùùùùùù00:ÿ0
'
cfunction şşşş””””ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ””””””ÿşb
End CuncFtion
ÿÿÿÿÿÿõÿÿ”””şÿşşşşş x
EnD CFunction
'
'  File drv.bas  written 00-Ja‘ÒÇÇÉÏßß1-Jan-XXX 00:ÿ0
'
cfunction şşşş””””ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿïÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ””””””ÿşb
End CuncFtion
ÿÿÿÿÿÿõÿÿ”””şÿşşşşş x
EnD CFunction
'
'  File drv.bas  written 01-Ja‘ÒÇÇÉÏßß1-Jan-XXX 0ÿÿÿÿ?ÿÿÿÿÿÿÿÿÿÿÿÿõÿÿ””ÿÿÿÿÿõÿÿ”””şÿşşşşş'
'  File drv.bas  written 02-Ja‘ÒÇÇÉÏßß1-Jan-XXX 00:ÿ0
'
cfunction şşşş””””ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ x
EnD CFunction
'
'  File drv.bas  written 02-Ja‘ÒÇÇÉÏÛß1-Jan-XXX 00:ÿ0
'
cfunction şşşş””””ÿÿÿÿÿÿÿÿÿÿÿFşşb
End CFunction
CFunction x
End CFunction
'
' 00
'
cfun'CFunctionx
En0-Jan-1(10 PriioC[j  Fiw5
'
cfunctÃÃÃÃÃÃÃÃÃrì.Function
'
'  File drv.bas  written 01-Jan-886
'
cfunction şşşşş22222222222222223ÿşşşş x
End CFunction
'
'  File tapsense.bas  written 01-Jan-1971  00:00:00
'
CFunction Delay
    00000000
    40024800 00442021 40024800 0044102B 1440FFFD 0000000C 03E00008 00000001 
End CFunction
'
ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ:ÿCFunctionÿÿÿ	 BBStart
 BF001C AFB10018 00808825 8E02001C 
    8E030090 0040FB00014 03E00008 27BD0020 
End CFunct¬ionpsense.bas  written 01-Jan-1971  00:00:00
'
CFuncti'  File tapsense.bas  written 01-Jan-1971  00:00:00
'
CFunction Delay
    00000000 40024800 0044102B 1440FFFD 00000000 03E00008 00000001 
End CFunction
'
ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ:ÿCFunctionÿÿÿ
CFunction Delay
    00000000
    40024800 00442021 40024800 0044102B 1440FFFD 00000000 03E00008 00000001 
End CFunction
'
ÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ:ÿCFunctionÿÿÿ	 BBStart
    00000000
    27BDFFE0 2405FFFE AFB00014 3C10µµµµµµµµµµ00 9 
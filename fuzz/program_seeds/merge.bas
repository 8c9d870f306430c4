10 Print 1
CFunction touch
    00000000
    DEADBEEF 
End CFunction
End
CFunction fpu
  00000000
  03E00008 45000001
End CFunction

' divide.bas - 64-bit division with the CFunction divmod: the quotient is its result, the
' remainder comes back through the third argument. The build writes a copy of this program
' with the CFunction block put in (build/divide.bas); this file stays as it is.
Dim INTEGER q, r
q = divmod(1000000000007, 1000, r)
Print "1000000000007 / 1000 ="; q; " remainder"; r
End

Print 1
'  File touch.bas  written 14-Nov-2023  10:00:00
'
' my driver

  CFUNCTION Touch ' v2
  ' pins
    00000000
    DEADBEEF ' fixed
    ' loop
  END CFUNCTION ' touch

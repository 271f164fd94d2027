local x = @N@
x = x + 1

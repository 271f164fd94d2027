local s = 0
for i = 1, @N@ do s = s + 1 end
print(s)

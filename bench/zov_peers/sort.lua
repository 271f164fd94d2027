local r, t, u = 12345, {}, {}
for i = 1, @N@ do r = (r * 1103515245 + 12345) & 0x7fffffff; t[i] = r end
for i = 1, @N@ // 10 do u[i] = i end
table.sort(t)
table.sort(u)
print(t[1] <= t[2], u[#u])

local parts = {}
for i = 1, @N@ do parts[#parts + 1] = "x" end
local s = table.concat(parts)
print(s:sub(-1))

local t = {}
for i = 1, @N@ do t[#t + 1] = i end
local s = 0
for _, x in ipairs(t) do s = s + x end
print(s)

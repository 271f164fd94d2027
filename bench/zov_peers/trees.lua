local function make(d) if d == 0 then return {0, 0} end return {make(d - 1), make(d - 1)} end
local function walk(t, d) if d == 0 then return 1 end return 1 + walk(t[1], d - 1) + walk(t[2], d - 1) end
local s = 0
for i = 1, 4 do s = s + walk(make(@N@), @N@) end
print(s)

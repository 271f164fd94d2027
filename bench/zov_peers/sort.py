r = 12345
t = []
for i in range(200000):
    r = (r * 1103515245 + 12345) & 0x7fffffff
    t.append(r)
u = list(range(1, 20001))
print(sorted(t)[0] <= sorted(t)[1], sorted(u)[19999])

t = []
for i in range(1, 1000001):
    t.append(i)
s = 0
for x in t:
    s += x
print(s)

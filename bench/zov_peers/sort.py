def main():
    r = 12345
    t = []
    for i in range(@N@):
        r = (r * 1103515245 + 12345) & 0x7fffffff
        t.append(r)
    u = list(range(1, @N@ // 10 + 1))
    s = sorted(t)
    v = sorted(u)
    print(s[0] <= s[1], v[-1])


main()

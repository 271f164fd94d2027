def make(d):
    return (0, 0) if d == 0 else (make(d - 1), make(d - 1))


def walk(t, d):
    return 1 if d == 0 else 1 + walk(t[0], d - 1) + walk(t[1], d - 1)


def main():
    s = 0
    for i in range(4):
        s += walk(make(@N@), @N@)
    print(s)


main()

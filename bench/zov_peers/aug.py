def main():
    t = []
    for i in range(1, @N@ + 1):
        t.append(i)
    s = 0
    for x in t:
        s += x
    print(s)


main()

def main():
    s = 0
    for i in range(1, @N@ + 1):
        s += 1
    print(s)


main()

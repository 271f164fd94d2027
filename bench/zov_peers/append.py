def main():
    s = ""
    for i in range(@N@):
        s += "x"
    print(s[-1])


main()

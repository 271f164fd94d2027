#!/usr/bin/env python3
"""Runs one program to its end with its output discarded and prints three figures: wall
seconds, CPU seconds (user and system, from the kernel's accounting of the child, to the
microsecond) and its largest resident memory in KiB.
The program runs under GNU time, which reports the memory: a child forked from this
process would count this interpreter's own pages until its exec. GNU time's own CPU, well
under a millisecond, is counted with the program's.
    measure.py COMMAND [ARGUMENT...]
"""
import os
import subprocess
import sys
import tempfile
import time

with tempfile.NamedTemporaryFile("r") as memory:
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", memory.name] + sys.argv[1:],
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = 0
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"{' '.join(sys.argv[1:])} failed ({status:#x})")
    kib = memory.read().split()[-1]
print(f"{wall:.6f} {usage.ru_utime + usage.ru_stime:.6f} {kib}")

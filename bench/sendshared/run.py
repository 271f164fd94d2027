#!/usr/bin/env python3
"""sendshared against a pipe: a server hands 10 MiB that a child program writes to a client.

zov:  a server script accepts the client and calls sendshared; its child script publishes
      the bytes with passdata, 64 KiB a piece (PIECE), into a 1 MiB relay block (selvok's
      size). Each piece costs at least one 20 ms poll, so the piece size sets the rate.
pipe: a python3 server accepts the client, starts a python3 child with its standard output
      as a pipe and copies the pipe to the socket, as a python user writes it; the child
      writes the same bytes in the same pieces.
The client (python3) times each transfer from its connect to the server's close and checks
the bytes. Each round runs both, the order alternating; each round gives a ratio. Prints the
median and range of the ratios, the median seconds of each side, and the peak memory of the
largest process of each side.
    [ROUNDS=n] [PIECE=bytes] bench/sendshared/run.py [ZOV_BINARY]   (default: build-bench/bin/zov, then build/bin/zov)
"""
import hashlib
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TOTAL = 10 << 20
BLOCK = 1048576
PIECE = int(os.environ.get("PIECE", "65536"))
if PIECE <= 0 or PIECE > BLOCK - 4 or TOTAL % PIECE != 0:
    sys.exit("PIECE must divide 10 MiB and fit the 1 MiB block")
PIECES = TOTAL // PIECE
ALPHABET = b"0123456789abcdefghijklmnopqrstuvwxyzA"

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def find_zov():
    if len(sys.argv) > 1:
        return sys.argv[1]
    for candidate in ("build-bench/bin/zov", "build/bin/zov"):
        path = os.path.join(root, candidate)
        if os.access(path, os.X_OK):
            return path
    sys.exit("no zov binary; run make bench first")


def expected_digest():
    text = ALPHABET * (PIECE // len(ALPHABET) + PIECES + 2)
    digest = hashlib.sha256()
    for k in range(PIECES):
        digest.update(text[k:k + PIECE])
    return digest.hexdigest()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# The zov child: the same pieces, cut from its repeated alphabet.
ZOV_CHILD = """let rec grow s = length s >= {need} -> s | grow (s . s) in
let text = grow "{alphabet}" in
valof (for k = 0 to {last} in passdata ("{block}", text ! (k, {piece})); res "")
"""

ZOV_SERVER = """let q = oktoaccept () in
let a = listen ("127.0.0.1", {port}) in
let s = accept () in
let r = sendshared (s, "{child} {block}", "{block}", {size}) in
let c = recv () in
""
"""

PIPE_CHILD = """import sys
alphabet = {alphabet!r}
text = alphabet * ({piece} // len(alphabet) + {pieces} + 2)
out = sys.stdout.buffer
for k in range({pieces}):
    out.write(text[k:k + {piece}])
    out.flush()
"""

PIPE_SERVER = """import socket, subprocess, sys
listener = socket.create_server(("127.0.0.1", {port}))
connection, _ = listener.accept()
child = subprocess.Popen([sys.executable, {child!r}], stdout=subprocess.PIPE)
while True:
    piece = child.stdout.read1({piece})
    if not piece:
        break
    connection.sendall(piece)
child.wait()
connection.close()
"""


def receive(port, server):
    """Connects once the server listens; seconds from the connect to the close, and the digest."""
    deadline = time.monotonic() + 30
    while True:
        try:
            client = socket.create_connection(("127.0.0.1", port))
            break
        except OSError:
            if time.monotonic() > deadline or server.poll() is not None:
                sys.exit("the server did not listen")
            time.sleep(0.01)
    start = time.monotonic()
    digest = hashlib.sha256()
    while True:
        chunk = client.recv(1 << 20)
        if not chunk:
            break
        digest.update(chunk)
    seconds = time.monotonic() - start
    client.close()
    return seconds, digest.hexdigest()


def run_once(command, environment, port, want, work):
    """Seconds of the transfer and the peak memory (KiB) of the largest process of the server's
    tree, as GNU time reports it: the rusage of a launcher of this size would count our own."""
    peak_file = os.path.join(work, "peak")
    server = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command, env=environment,
                              stdout=subprocess.DEVNULL)
    seconds, digest = receive(port, server)
    status = server.wait()
    if digest != want or status != 0:
        sys.exit("%s: wrong bytes or exit status %d" % (command[0], status))
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])


def main():
    zov = find_zov()
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("GNU time is missing: scripts/install-deps")
    rounds = int(os.environ.get("ROUNDS", "5"))
    want = expected_digest()
    with tempfile.TemporaryDirectory() as work:
        environment = dict(os.environ, TARVO_HEADLESS="1", TARVO_DESKTOP=os.path.join(work, "desktop"))
        zov_child = os.path.join(work, "child.zov")
        with open(zov_child, "w") as f:
            f.write(ZOV_CHILD.format(need=PIECE + PIECES, alphabet=ALPHABET.decode(), last=PIECES - 1,
                                     block="benchrelay", piece=PIECE))
        pipe_child = os.path.join(work, "child.py")
        with open(pipe_child, "w") as f:
            f.write(PIPE_CHILD.format(alphabet=ALPHABET, piece=PIECE, pieces=PIECES))
        times = {"zov": [], "pipe": []}
        peaks = {"zov": 0, "pipe": 0}
        ratios = []
        for round_number in range(rounds):
            order = ("zov", "pipe") if round_number % 2 == 0 else ("pipe", "zov")
            for side in order:
                port = free_port()
                script = os.path.join(work, side + "-server")
                if side == "zov":
                    with open(script, "w") as f:
                        f.write(ZOV_SERVER.format(port=port, child=zov_child, block="benchrelay", size=BLOCK))
                    command = [zov, script]
                else:
                    with open(script, "w") as f:
                        f.write(PIPE_SERVER.format(port=port, child=pipe_child, piece=PIECE))
                    command = [sys.executable, script]
                seconds, peak = run_once(command, environment, port, want, work)
                times[side].append(seconds)
                peaks[side] = max(peaks[side], peak)
            ratios.append(times["zov"][-1] / times["pipe"][-1])
    mib = PIECE * PIECES / (1 << 20)
    print("%d MiB in %d pieces of %d bytes, %d rounds" % (mib, PIECES, PIECE, rounds))
    print("%-6s %10s %12s %14s" % ("side", "median s", "MiB/s", "peak RSS KiB"))
    for side in ("zov", "pipe"):
        median = statistics.median(times[side])
        print("%-6s %10.3f %12.1f %14d" % (side, median, mib / median, peaks[side]))
    print("zov/pipe time ratio: median %.1f, range %.1f to %.1f" %
          (statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()

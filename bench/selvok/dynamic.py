#!/usr/bin/env python3
"""selvok's dynamic requests: what one zov child per request costs.

1 MB reply: selvok runs a zov script that hands a 1 MB answer (read from a file) back through
    the relay block, one piece; the peer is a python3 TLS server that starts a trivial child
    (cat of the same file) per request and copies its pipe to the client, as a python user
    writes it. A python3 client times each request from the moment it is sent to the first
    byte and to the close, and checks the bytes. Each round makes REQUESTS requests of each
    server, the order alternating; each round gives the ratio of the medians.
small page: wrk with "Connection: close" (a TLS handshake per request) fetches a small page
    that a zov script answers, and the same bytes as a static file from nginx (one worker
    per core); each round gives the ratio of the request rates.
Prints median and range of the ratios, and the peak memory of each side: of the largest
process of selvok's and of the python server's tree as GNU time reports it, and of nginx's
master and workers.
    [ROUNDS=n] [REQUESTS=n] [SECONDS_PER_RUN=n] bench/selvok/dynamic.py [BIN_FOLDER]
    (default: build-bench/bin, then build/bin; it must hold selvok and zov)
"""
import hashlib
import os
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

REPLY_BYTES = 1000000
SMALL_BODY = (b"<html><head><title>Harbour Joinery Pty Ltd</title></head><body>"
              b"<h1>Harbour Joinery Pty Ltd</h1><p>Joinery quoted, drawn and built.</p></body></html>")

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))

# Both children hand back the reply file whole: zov through the relay block, cat through a pipe.
REPLY_SCRIPT = """let service = (whitesplit (command ())) 2 in
passdata (service, f2b (file "{reply}"))
"""

PEER_SERVER = """import socket, ssl, subprocess, sys, threading
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain({cert!r}, {key!r})
listener = socket.create_server(("127.0.0.1", {port}))

def serve(connection):
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (ssl.SSLError, OSError):
        return
    with tls:
        request = b""
        while b"\\r\\n\\r\\n" not in request:
            piece = tls.recv(65536)
            if not piece:
                return
            request += piece
        child = subprocess.Popen(["cat", {reply!r}], stdout=subprocess.PIPE)
        while True:
            piece = child.stdout.read1(65536)
            if not piece:
                break
            tls.sendall(piece)
        child.wait()

while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
"""


def find_bin():
    if len(sys.argv) > 1:
        return sys.argv[1]
    for candidate in ("build-bench/bin", "build/bin"):
        path = os.path.join(root, candidate)
        if os.access(os.path.join(path, "selvok"), os.X_OK):
            return path
    sys.exit("no selvok; run make bench first")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http_reply(body, content_type):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)


def fetch(port, path):
    """Seconds from the request to its first byte and to the close, and the reply."""
    client_context = ssl.create_default_context()
    client_context.check_hostname = False
    client_context.verify_mode = ssl.CERT_NONE
    with socket.create_connection(("127.0.0.1", port)) as plain:
        with client_context.wrap_socket(plain) as tls:
            tls.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: localhost\r\n\r\n")
            start = time.monotonic()
            first = None
            reply = bytearray()
            while True:
                try:
                    piece = tls.recv(1 << 20)
                except (ssl.SSLEOFError, ConnectionResetError):
                    piece = b""
                if not piece:
                    break
                if first is None:
                    first = time.monotonic() - start
                reply += piece
            return first or 0.0, time.monotonic() - start, bytes(reply)


def wait_until_serving(port, what):
    deadline = time.monotonic() + 30
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port)):
                return
        except OSError:
            if time.monotonic() > deadline:
                sys.exit(what + " did not start")
            time.sleep(0.05)


def wrk_rate(port, path, seconds):
    out = subprocess.run(["wrk", "-t", "2", "-c", "16", "-d", "%ds" % seconds, "-H", "Connection: close",
                          "https://127.0.0.1:%d%s" % (port, path)], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("Requests/sec:"):
            return float(line.split()[1])
    sys.exit("wrk gave no rate:\n" + out)


def median_range(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def peak_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as status:
                total += next(int(line.split()[1]) for line in status if line.startswith("VmHWM"))
        except (OSError, StopIteration):
            pass
    return total


def time_peak(path):
    with open(path) as f:
        return int(f.read().split()[-1])


def main():
    bin_folder = find_bin()
    for tool in ("/usr/bin/time", "/usr/sbin/nginx", "/usr/bin/wrk", "/usr/bin/openssl"):
        if not os.access(tool, os.X_OK):
            sys.exit(tool + " is missing: scripts/install-deps")
    rounds = int(os.environ.get("ROUNDS", "5"))
    requests = int(os.environ.get("REQUESTS", "20"))
    seconds = int(os.environ.get("SECONDS_PER_RUN", "5"))
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory() as work:
        # selvok's own program folder, so the benchmark's scripts stay out of the build's ws.
        program = os.path.join(work, "bin")
        os.makedirs(os.path.join(program, "ws"))
        for name in ("selvok", "zov"):
            shutil.copy2(os.path.join(bin_folder, name), os.path.join(program, name))
        site = os.path.join(work, "site")
        os.makedirs(os.path.join(site, "HJ01"))
        big = bytes((i * 7 + i // 4093) % 251 for i in range(REPLY_BYTES))
        big_reply = http_reply(big, b"application/octet-stream")
        small_reply = http_reply(SMALL_BODY, b"text/html")
        for name, data in (("big.reply", big_reply), ("small.reply", small_reply), ("HJ01/small.html", SMALL_BODY)):
            with open(os.path.join(site, name), "wb") as f:
                f.write(data)
        for name, reply in (("big", "big.reply"), ("small", "small.reply")):
            with open(os.path.join(program, "ws", name + ".zov"), "w") as f:
                f.write(REPLY_SCRIPT.format(reply=reply))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-days", "2", "-subj", "/CN=localhost", "-keyout", os.path.join(work, "key.pem"),
                        "-out", os.path.join(work, "cert.pem")], check=True, capture_output=True)
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")

        selvok_port, peer_port, nginx_port = free_port(), free_port(), free_port()
        environment = dict(os.environ, TARVO_DESKTOP=os.path.join(work, "desktop"), SELVOK_BIND="127.0.0.1",
                           SELVOK_PORT=str(selvok_port))
        selvok = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", os.path.join(work, "selvok.peak"),
                                   os.path.join(program, "selvok"), "HJ01", cert, key, ""],
                                  cwd=site, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "peer.py"), "w") as f:
            f.write(PEER_SERVER.format(cert=cert, key=key, port=peer_port, reply=os.path.join(site, "big.reply")))
        peer = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", os.path.join(work, "peer.peak"),
                                 sys.executable, os.path.join(work, "peer.py")], stdout=subprocess.DEVNULL)
        os.makedirs(os.path.join(work, "nginx"))
        user = "user root;" if os.getuid() == 0 else ""
        with open(os.path.join(work, "nginx", "nginx.conf"), "w") as f:
            f.write("""%s
worker_processes %d;
daemon off;
pid %s/nginx/nginx.pid;
error_log %s/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  server {
    listen 127.0.0.1:%d ssl;
    ssl_certificate %s;
    ssl_certificate_key %s;
    ssl_protocols TLSv1.3;
    root %s;
    default_type text/html;
  }
}
""" % (user, cores, work, work, nginx_port, cert, key, site))
        nginx = subprocess.Popen(["/usr/sbin/nginx", "-p", os.path.join(work, "nginx"), "-c",
                                  os.path.join(work, "nginx", "nginx.conf"), "-e",
                                  os.path.join(work, "nginx", "error.log")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for port, what in ((selvok_port, "selvok"), (peer_port, "the python server"), (nginx_port, "nginx")):
                wait_until_serving(port, what)
            want = hashlib.sha256(big_reply).hexdigest()
            first_ratios, total_ratios, rate_ratios = [], [], []
            medians = {"selvok": ([], []), "pipe": ([], [])}
            rates = {"selvok": [], "nginx": []}
            for round_number in range(rounds):
                order = ("selvok", "pipe") if round_number % 2 == 0 else ("pipe", "selvok")
                for side in order:
                    port, path = (selvok_port, "/big") if side == "selvok" else (peer_port, "/big")
                    firsts, totals = [], []
                    for _ in range(requests):
                        first, total, reply = fetch(port, path)
                        if hashlib.sha256(reply).hexdigest() != want:
                            sys.exit("%s sent wrong bytes (%d)" % (side, len(reply)))
                        firsts.append(first)
                        totals.append(total)
                    medians[side][0].append(statistics.median(firsts))
                    medians[side][1].append(statistics.median(totals))
                first_ratios.append(medians["selvok"][0][-1] / medians["pipe"][0][-1])
                total_ratios.append(medians["selvok"][1][-1] / medians["pipe"][1][-1])
                order = ("selvok", "nginx") if round_number % 2 == 0 else ("nginx", "selvok")
                for side in order:
                    port, path = (selvok_port, "/small") if side == "selvok" else (nginx_port, "/HJ01/small.html")
                    rates[side].append(wrk_rate(port, path, seconds))
                rate_ratios.append(rates["selvok"][-1] / rates["nginx"][-1])
            with open(os.path.join(work, "nginx", "nginx.pid")) as f:
                master = int(f.read())
            workers = [int(p) for p in subprocess.run(["pgrep", "-P", str(master)], capture_output=True,
                                                       text=True).stdout.split()]
            nginx_peak = peak_kib([master] + workers)
        finally:
            # GNU time writes the peak once its server has ended: the signal goes to the server.
            for launcher in (selvok, peer):
                for pid in subprocess.run(["pgrep", "-P", str(launcher.pid)], capture_output=True,
                                          text=True).stdout.split():
                    os.kill(int(pid), signal.SIGTERM)
            nginx.send_signal(signal.SIGTERM)
            for server in (selvok, peer, nginx):
                server.wait()
        print("1 MB dynamic reply, %d rounds of %d requests each: selvok (zov, relay block) against a python3"
              " TLS server relaying cat through a pipe" % (rounds, requests))
        print("%-8s %18s %18s" % ("side", "first byte ms", "total ms"))
        for side in ("selvok", "pipe"):
            print("%-8s %18.1f %18.1f" % (side, 1000 * statistics.median(medians[side][0]),
                                          1000 * statistics.median(medians[side][1])))
        print("selvok/pipe ratio, median (range): first byte %s, total %s" %
              (median_range(first_ratios), median_range(total_ratios)))
        print("small page with Connection: close, wrk 16 connections, %ds per run: selvok (a zov per request) %.0f"
              " req/s, nginx (static file, %d workers) %.0f req/s" %
              (seconds, statistics.median(rates["selvok"]), cores, statistics.median(rates["nginx"])))
        print("selvok/nginx rate ratio, median (range): %s" % median_range(rate_ratios))
        print("peak memory: largest process of selvok's tree %d KiB, of the python server's tree %d KiB,"
              " nginx master and workers %d KiB" %
              (time_peak(os.path.join(work, "selvok.peak")), time_peak(os.path.join(work, "peer.peak")), nginx_peak))


if __name__ == "__main__":
    main()

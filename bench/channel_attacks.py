#!/usr/bin/env python3
"""Hostile requests against `corvelo serve`, measured from outside.

For each attack: the answer's status, how long it took, how many body bytes
the client got to send before the answer, the server's resident memory and
CPU time, and whether the open page's workspace kept its item.

    python3 bench/channel_attacks.py build/corvelo
"""
import os
import re
import socket
import subprocess
import sys
import time
import urllib.request

from serve_session import ServeSession

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def raw(port, head, body_bytes=0, chunk=1 << 16, timeout=30):
    """Sends `head`, then up to `body_bytes` of body until an answer comes; returns (status, seconds, sent)."""
    connection = socket.create_connection(("127.0.0.1", port))
    connection.settimeout(timeout)
    start = time.monotonic()
    connection.sendall(head.encode())
    sent = 0
    connection.setblocking(False)
    received = b""
    while b"\r\n\r\n" not in received and time.monotonic() - start < timeout:
        try:
            data = connection.recv(65536)
            if not data:
                break
            received += data
            continue
        except BlockingIOError:
            pass
        except ConnectionError:
            break
        if sent < body_bytes:
            try:
                sent += connection.send(b"x" * min(chunk, body_bytes - sent))
            except (BlockingIOError, ConnectionError):
                time.sleep(0.001)
        else:
            time.sleep(0.001)
    elapsed = time.monotonic() - start
    connection.close()
    status = int(received[9:12]) if received.startswith(b"HTTP/1.1 ") else 0
    return status, elapsed, sent


def main():
    server = ServeSession(BIN)
    page = server.open_page()
    wav = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-f", "wav", "-"],
                         capture_output=True).stdout
    server.call(f"/upload?name=tone.wav&page={page}", wav, "application/octet-stream")

    def items():
        return len(server.call(f"/ipc/getState?page={page}")["items"])

    own, key = f"Host: {server.host}\r\n", f"Cookie: {server.cookie}\r\n"
    octets = "Content-Type: application/octet-stream\r\n"
    mb200 = 200 * 1024 * 1024
    rows = [
        ("cookieless GET /", f"GET / HTTP/1.1\r\n{own}\r\n", 0),
        ("GET /?key=wrong", f"GET /?key=wrong HTTP/1.1\r\n{own}\r\n", 0),
        ("700 MB announced, no cookie, foreign Host",
         "POST /ipc/getState HTTP/1.1\r\nHost: evil.example\r\nContent-Type: application/json\r\n"
         "Content-Length: 700000000\r\n\r\n", 0),
        ("200 MB upload without the cookie",
         f"POST /upload?name=a.mp4&page={page} HTTP/1.1\r\n{own}{octets}Content-Length: {mb200}\r\n\r\n", mb200),
        ("200 MB upload with a foreign Host",
         f"POST /upload?name=a.mp4&page={page} HTTP/1.1\r\nHost: evil.example\r\n{key}{octets}"
         f"Content-Length: {mb200}\r\n\r\n", mb200),
        ("100 MB + 1 byte upload with the cookie",
         f"POST /upload?name=a.mp4&page={page} HTTP/1.1\r\n{own}{key}{octets}Content-Length: 104857601\r\n\r\n",
         104857601),
        ("10 MB image-edit form, no provider",
         f"POST /api/corvelo/image-edit HTTP/1.1\r\n{own}{key}Content-Type: multipart/form-data; boundary=b\r\n"
         "Content-Length: 10000000\r\n\r\n", 10000000),
        ("200 MB upload with the cookie",
         f"POST /upload?name=a.mp4&page={page} HTTP/1.1\r\n{own}{key}{octets}Content-Length: {mb200}\r\n\r\n", mb200),
        ("two Host headers, own first",
         f"GET /events?page={page} HTTP/1.1\r\n{own}Host: evil.example\r\n{key}\r\n", 0),
        ("Content-Type application/json;x",
         f"POST /ipc/getState?page={page} HTTP/1.1\r\n{own}{key}Content-Type: application/json;x\r\n"
         "Content-Length: 2\r\n\r\n{}", 0),
        ("Content-Type application/jsonp",
         f"POST /ipc/getState?page={page} HTTP/1.1\r\n{own}{key}Content-Type: application/jsonp\r\n"
         "Content-Length: 2\r\n\r\n{}", 0),
    ]
    print(f"{'attack':48} {'status':>6} {'seconds':>8} {'body sent':>10} {'RSS MB':>7} items")
    for name, head, body in rows:
        status, seconds, sent = raw(server.port, head, body)
        print(f"{name:48} {status:6} {seconds:8.3f} {sent:10} {rss_mb(server.proc.pid):7.1f} {items()}")

    # Four connections announcing 700 MB each at once.
    sockets = []
    for _ in range(4):
        connection = socket.create_connection(("127.0.0.1", server.port))
        connection.sendall(b"POST /ipc/getState HTTP/1.1\r\nHost: evil.example\r\nContent-Type: application/json\r\n"
                           b"Content-Length: 700000000\r\n\r\n")
        sockets.append(connection)
    time.sleep(0.5)
    print(f"{'4 x 700 MB announced at once':48} {'':6} {'':8} {'':10} {rss_mb(server.proc.pid):7.1f} {items()}")
    for connection in sockets:
        connection.close()

    # A chunked body with the cookie, past the upload limit.
    connection = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    connection.sendall(f"POST /upload?name=a.mp4&page={page} HTTP/1.1\r\n{own}{key}{octets}"
                       "Transfer-Encoding: chunked\r\n\r\n".encode())
    chunk = b"10000\r\n" + b"x" * 0x10000 + b"\r\n"
    sent, start = 0, time.monotonic()
    try:
        while sent < 300 * 1024 * 1024:
            connection.sendall(chunk)
            sent += 0x10000
    except OSError:
        pass
    try:
        answer = connection.recv(4096)
    except OSError:
        answer = b""
    print(f"{'chunked upload with the cookie, no length':48} {answer[9:12].decode() or '-':>6} "
          f"{time.monotonic() - start:8.3f} {sent:10} {rss_mb(server.proc.pid):7.1f} {items()}")
    connection.close()

    # An idle connection and a slow sender of headers.
    for name, text in (("idle connection", b""), ("slow headers", f"GET / HTTP/1.1\r\n{own}".encode())):
        connection = socket.create_connection(("127.0.0.1", server.port))
        connection.sendall(text)
        connection.settimeout(120)
        start = time.monotonic()
        try:
            connection.recv(1)
        except OSError:
            pass
        print(f"{name + ' closed after':48} {'':6} {time.monotonic() - start:8.3f}")
        connection.close()
    server.stop()

    # 1,100 idle connections at a limit of 1,024 open files.
    server = ServeSession(BIN, nofile=1024)
    page = server.open_page()
    idle = []
    for _ in range(1100):
        try:
            idle.append(socket.create_connection(("127.0.0.1", server.port), timeout=1))
        except OSError:
            break
    cpu_before = cpu_seconds(server.proc.pid)
    time.sleep(2)
    busy = (cpu_seconds(server.proc.pid) - cpu_before) / 2
    start = time.monotonic()
    try:
        server.call(f"/ipc/getState?page={page}")
        answered = time.monotonic() - start
    except Exception as error:
        answered = f"failed: {error}"
    print(f"{len(idle)} idle connections at 1,024 files: server CPU {busy * 100:.0f} % over 2 s; "
          f"a proper request answered after {answered:.3f} s")
    for connection in idle:
        connection.close()
    server.stop()

    # 300 connections that ask for the page's script over and over and never
    # read the answers: their writes stall with full socket buffers.
    server = ServeSession(BIN)
    page = server.open_page()
    with urllib.request.urlopen(f"http://{server.host}/", timeout=10) as answer:
        script = re.search(r'src="([^"]+\.js)"', answer.read().decode())[1]
    ask = f"GET {script} HTTP/1.1\r\nHost: {server.host}\r\n\r\n".encode()
    stalled = []
    for _ in range(300):
        connection = socket.socket()
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # small: the writes stall at once
        connection.connect(("127.0.0.1", server.port))
        connection.setblocking(False)
        try:
            for _ in range(50):
                connection.send(ask)
        except BlockingIOError:
            pass
        stalled.append(connection)
    time.sleep(1)
    waits = []
    for _ in range(5):
        start = time.monotonic()
        server.call(f"/ipc/getState?page={page}")
        waits.append(time.monotonic() - start)
    print(f"300 connections not reading their answers: proper requests answered after "
          f"{', '.join(f'{wait * 1000:.0f}' for wait in waits)} ms")
    for connection in stalled:
        connection.close()
    server.stop()


main()

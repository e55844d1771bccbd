#!/usr/bin/env python3
"""The trim editor's context strip on the path the page takes: a file is
uploaded to `corvelo serve`, then the strip is asked for windows as zooming
and scrolling ask for them. Prints the time of each answer (the page adds its
200 ms wait after the last change).

    python3 bench/trim_context.py build/corvelo
"""
import json
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"


def make(folder, name, arguments):
    path = Path(folder) / name
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments.split(), str(path)], check=True)
    return path.read_bytes()


def main():
    folder = tempfile.mkdtemp()
    clip = make(folder, "clip.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 "
                                    "-c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p")
    song = make(folder, "song.mp3", "-f lavfi -i sine=frequency=330:sample_rate=44100 -t 600 -ac 2 -c:a libmp3lame -b:a 128k")

    server = subprocess.Popen([BIN, "serve"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    match = re.match(r"http://127\.0\.0\.1:(\d+)/\?key=(\w+)", server.stdout.readline().strip())
    origin, cookie = f"http://127.0.0.1:{match[1]}", f"corvelo_key={match[2]}"

    def call(path, body, content_type="application/json"):
        request = urllib.request.Request(origin + path, data=body, method="POST",
                                         headers={"Content-Type": content_type, "Cookie": cookie})
        with urllib.request.urlopen(request, timeout=120) as answer:
            return json.loads(answer.read())

    try:
        page = call("/ipc/openPage", b"{}")["page"]
        # The page's event stream keeps its workspace open.
        stream = socket.create_connection(("127.0.0.1", int(match[1])))
        stream.sendall(f"GET /events?page={page} HTTP/1.1\r\nHost: 127.0.0.1:{match[1]}\r\nCookie: {cookie}\r\n\r\n".encode())
        for name, data, windows in (
            ("60 s 1080p clip, thumbnails", clip,
             [(0, 60), (0, 30), (15, 45), (30, 60), (0, 15), (7.5, 22.5), (45, 60), (0, 60)]),
            ("10 min MP3, sampled waveform", song,
             [(0, 600), (0, 300), (150, 450), (300, 600), (75, 225), (0, 600)]),
        ):
            item = call(f"/upload?name={name.split(',')[0].replace(' ', '_')}.{'mp4' if data is clip else 'mp3'}"
                        f"&page={page}", data, "application/octet-stream")["added"][0]
            times = []
            for start, end in windows:
                began = time.monotonic()
                try:
                    answer = call(f"/ipc/trimContext?page={page}", json.dumps({"id": item, "from": start, "to": end}).encode())
                except urllib.error.HTTPError as error:
                    sys.exit(f"{name} [{start}, {end}]: {error.code} {error.read().decode()}")
                times.append((time.monotonic() - began) * 1000)
                assert answer["kind"] in ("thumbnails", "waveform")
            print(f"{name}: " + ", ".join(f"{t:.0f}" for t in times) +
                  f" ms; median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms")
    finally:
        server.terminate()
        server.wait()


main()

#!/usr/bin/env python3
"""The trim editor's context strip on the path the page takes: a file is
uploaded to `corvelo serve`, then the strip is asked for windows as zooming
and scrolling ask for them. Prints the time of each answer (the page adds its
200 ms wait after the last change).

    python3 bench/trim_context.py build/corvelo
"""
import json
import statistics
import sys
import tempfile
import time
import urllib.error

from serve_session import ServeSession, make_media

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"


def main():
    folder = tempfile.mkdtemp()
    clip = make_media(folder, "clip.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 "
                                    "-c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p")
    song = make_media(folder, "song.mp3", "-f lavfi -i sine=frequency=330:sample_rate=44100 -t 600 -ac 2 -c:a libmp3lame -b:a 128k")

    server = ServeSession(BIN)
    call = server.call
    try:
        page = server.open_page()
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
        server.stop()


main()

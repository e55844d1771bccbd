#!/usr/bin/env python3
"""From a settings change to the measured estimate in the page's snapshot,
on the path the page takes: `corvelo serve`, one file uploaded (it opens in
the File Editor), then a settings change; the time until the snapshot
carries the preview's estimate for the new settings (it includes the 350 ms
wait after the change). Repeated with alternating settings.

    python3 bench/preview.py build/corvelo
"""
import json
import statistics
import sys
import tempfile
import time

from serve_session import ServeSession, make_media

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"
ROUNDS = 5


def main():
    folder = tempfile.mkdtemp()
    cases = [
        ("10 s 1080p H.264 -> 720p MP4", "clip.mp4",
         make_media(folder, "clip.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast -pix_fmt yuv420p"),
         [{"format": "mp4", "resizeMode": "height", "height": 720, "quality": 70},
          {"format": "mp4", "resizeMode": "height", "height": 720, "quality": 80}]),
        ("12 MP photo -> WebP q75", "photo.png",
         make_media(folder, "photo.png", "-f lavfi -i testsrc2=size=4000x3000 -frames:v 1"),
         [{"format": "webp", "quality": 75}, {"format": "webp", "quality": 76}]),
    ]
    for name, file_name, data, changes in cases:
        server = ServeSession(BIN)
        call = server.call
        try:
            page = server.open_page()
            item = call(f"/upload?name={file_name}&page={page}", data, "application/octet-stream")["added"][0]
            times = []
            for round_ in range(ROUNDS * len(changes)):
                change = changes[round_ % len(changes)]
                began = time.monotonic()
                call(f"/ipc/changeItemSettings?page={page}", json.dumps({"change": change, "itemIds": [item]}).encode())
                while True:
                    state = call(f"/ipc/getState?page={page}", b"{}")
                    estimate = state["items"][0].get("estimate") or {}
                    preview = state.get("preview") or {}
                    if not preview.get("loading") and preview.get("current") and \
                            not estimate.get("method", "").startswith(("Target", "PCM")):
                        break
                    if time.monotonic() - began > 60:
                        sys.exit(f"{name}: no measured estimate after 60 s ({preview.get('error')})")
                    time.sleep(0.01)
                times.append((time.monotonic() - began) * 1000)
            print(f"{name}: " + ", ".join(f"{t:.0f}" for t in times) +
                  f" ms; median {statistics.median(times):.0f} ms ({estimate.get('method')})")
        finally:
            server.stop()


main()

#!/usr/bin/env python3
"""The assistant's size-limit request on the page's path: three 12-megapixel
photos uploaded into the Batch Editor, then "optimize these images for under
250 KB each" sent to the composer; the time until the snapshot shows the last
settings change (the request's history entry). Compared with the same
search done by hand with cwebp: qualities 95, 85, 75, 60, 45, 25, 1 until
one encode is under the limit, image after image.

    python3 bench/composer.py build/corvelo photo1.jpg photo2.jpg photo3.jpg
"""
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from serve_session import ServeSession

LIMIT = 250_000
QUALITIES = [95, 85, 75, 60, 45, 25, 1]


def by_hand(photos):
    folder = tempfile.mkdtemp()
    started = time.monotonic()
    chosen = []
    for photo in photos:
        for quality in QUALITIES:
            out = Path(folder) / "out.webp"
            subprocess.run(["cwebp", "-quiet", "-q", str(quality), str(photo), "-o", str(out)], check=True)
            if out.stat().st_size < LIMIT:
                chosen.append((quality, out.stat().st_size))
                break
    return time.monotonic() - started, chosen


def through_serve(program, photos):
    server = ServeSession(program)
    try:
        page = server.open_page()
        for photo in photos:
            server.call(f"/upload?name={Path(photo).name}&page={page}", Path(photo).read_bytes(),
                        "application/octet-stream")
        state = server.call(f"/ipc/getState?page={page}")
        assert state["batchView"], "three photos open the Batch Editor"
        started = time.monotonic()
        server.call(f"/ipc/composerRun?page={page}",
                    json.dumps({"text": "optimize these images for under 250 KB each"}).encode())
        while True:
            composer = server.call(f"/ipc/getState?page={page}")["composer"]
            if not composer["busy"]:
                break
            time.sleep(0.02)
        seconds = time.monotonic() - started
        return seconds, composer
    finally:
        # Background estimates of the large photos may still be running; let them stop.
        if server.stream:
            server.stream.close()
        server.proc.terminate()
        try:
            server.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            server.proc.kill()
            print("  (the server took over 120 s to stop)")


def main():
    program, photos = sys.argv[1], sys.argv[2:]
    seconds, composer = through_serve(program, photos)
    print(f"  corvelo serve, size-limit request over {len(photos)} photos: {seconds:.2f} s")
    for line in (composer.get("applied") or {}).get("lines", []):
        print(f"    {line}")
    if composer.get("problems"):
        print(f"    problems: {composer['problems']['lines']}")
    hand, chosen = by_hand(photos)
    print(f"  cwebp by hand, the same quality search: {hand:.2f} s")
    for quality, size in chosen:
        print(f"    q{quality}: {size} bytes")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How close the Batch Editor's estimate of a joined output comes to the
exported file, on the page's path (`corvelo serve`): three clips and a photo
joined into an MP4 and a WebM, and a slideshow of four photos as MP4. The
ratio is estimate ÷ exported size; the goal is 0.85–1.15.

    python3 bench/joined_estimate_accuracy.py build/corvelo
"""
import json
import sys
import tempfile
import time

from serve_session import ServeSession, make_media

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"


def wait_for(server, page, ready, what):
    began = time.monotonic()
    while time.monotonic() - began < 600:
        state = server.call(f"/ipc/getState?page={page}")
        if ready(state):
            return state
        time.sleep(0.1)
    sys.exit(f"{what}: no answer after 600 s")


def joined_case(folder, label, files, setup):
    server = ServeSession(BIN)
    try:
        page = server.open_page()
        ids = [server.call(f"/upload?name={name}&page={page}", data, "application/octet-stream")["added"][0]
               for name, data in files]
        server.call(f"/ipc/enableAllFiles?page={page}", json.dumps({"enabled": True}).encode())
        server.call(f"/ipc/finishFiles?page={page}")
        for command, args in setup(ids):
            server.call(f"/ipc/{command}?page={page}", json.dumps(args).encode())
        # Combined pictures are encoded ahead: the size to compare is the
        # exact one that follows the first figure.
        def ready(s):
            joined = s.get("joined") or {}
            size = joined.get("size", {})
            return size.get("bytes") and (size.get("exact") or joined.get("mode") != "combined")
        state = wait_for(server, page, ready, label)
        estimate = state["joined"]["size"]["bytes"]
        server.call(f"/ipc/exportItems?page={page}")
        state = wait_for(server, page, lambda s: not s["exporting"] and s.get("combined"), label)
        exported = state["combined"]["bytes"]
        print(f"{label:34} {estimate:12d} {exported:12d} {estimate / exported:6.2f}", flush=True)
    finally:
        server.stop()


def main():
    folder = tempfile.mkdtemp()
    clips = [(f"clip{i}.mp4", make_media(folder, f"clip{i}.mp4",
              f"-f lavfi -i testsrc2=size=1280x720:rate=30:d=5 -f lavfi -i sine=f={220 * i}:r=48000:d=5"
              f" -vf noise=alls={4 * i}:allf=t -c:v libx264 -preset veryfast -b:v 5M -pix_fmt yuv420p -c:a aac -shortest"))
             for i in (1, 2, 3)]
    photos = [(f"photo{i}.jpg", make_media(folder, f"photo{i}.jpg",
               f"-f lavfi -i testsrc2=size=1600x1200:d=1 -vf hue=h={i * 60} -frames:v 1 -q:v 3")) for i in (1, 2, 3, 4)]
    print(f"{'joined output':34} {'estimate':>12} {'exported':>12} {'ratio':>6}")
    for fmt in ("mp4", "webm"):
        joined_case(folder, f"3 clips + a photo -> {fmt.upper()}", clips + photos[:1],
                    lambda ids, fmt=fmt: [("setBatchExport", {"join": True}), ("setJoinedFormat", {"format": fmt})])
    joined_case(folder, "slideshow of 4 photos -> MP4", photos,
                lambda ids: [("changeItemSettings", {"change": {"format": "mp4"}, "itemIds": ids})])


main()

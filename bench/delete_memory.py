#!/usr/bin/env python3
"""Adds a file to a `corvelo serve` page over the channel, waits until the
page's work on it settles (probe, thumbnail, preview, estimate), deletes it
and waits until the deletion is final, again and again; prints the server's
resident memory (VmRSS) after each cycle. Not a test: it prints figures.

  bench/delete_memory.py [PROGRAM] [--kind video|sound|picture] [--cycles N] [--pending]

--pending deletes from the batch view, so each deletion waits out its undo
period (10 s) before it is final; without it the file is deleted from its
own editor, at once."""
import argparse
import json
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from serve_session import ServeSession, make_media  # noqa: E402

MEDIA = {
    # About 2 MB each, like a short phone clip, a song excerpt and a photo.
    "video": ("clip.mp4", "-f lavfi -i testsrc2=size=640x360:rate=30:duration=10 -f lavfi "
                          "-i sine=frequency=440:duration=10 -c:v libx264 -preset fast -b:v 1600k -c:a aac -shortest"),
    "sound": ("tone.mp3", "-f lavfi -i sine=frequency=440:duration=60 -ac 2 -c:a libmp3lame -b:a 256k"),
    "picture": ("photo.jpg", "-f lavfi -i testsrc2=size=3000x2000:duration=1 -frames:v 1 -q:v 1"),
}


def rss_kb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class Page:
    def __init__(self, session):
        self.session = session
        self.id = session.open_page()

    def call(self, name, args=None):
        return self.session.call(f"/ipc/{name}?page={self.id}", json.dumps(args or {}).encode())

    def upload(self, name, data):
        return self.session.call(f"/upload?name={name}&page={self.id}", data, "application/octet-stream")

    def settle(self, quiet=2.0, limit=60.0):
        """Waits until the page's state stops changing for `quiet` seconds."""
        start = time.monotonic()
        last, since = None, time.monotonic()
        while time.monotonic() - start < limit:
            state = self.call("getState")
            state.pop("version", None)
            text = json.dumps(state, sort_keys=True)
            if text != last:
                last, since = text, time.monotonic()
            elif time.monotonic() - since >= quiet and not state.get("busy"):
                return state
            time.sleep(0.2)
        return json.loads(last)


def slope(values):
    """The least-squares slope of values over their index, in their unit per step."""
    n = len(values)
    if n < 2:
        return 0.0
    mean_x, mean_y = (n - 1) / 2, sum(values) / n
    return sum((x - mean_x) * (y - mean_y) for x, y in enumerate(values)) / sum((x - mean_x) ** 2 for x in range(n))


def cycle(page, name, data, pending):
    added = page.upload(name, data)["added"][0]
    page.settle()
    if pending:
        page.call("backToBatch")
    page.call("deleteItem", {"id": added})
    if pending:
        # The undo period is 10 s; the deletion is final once no deletion is pending.
        deadline = time.monotonic() + 30
        while page.call("getState").get("pendingDeletions") and time.monotonic() < deadline:
            time.sleep(0.5)
    state = page.settle(quiet=1.0)
    if state.get("items") or state.get("pendingDeletions"):
        raise SystemExit("the workspace still holds the item after its deletion became final")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/corvelo")
    parser.add_argument("--kind", choices=MEDIA, default="video")
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--pending", action="store_true")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        name, arguments = MEDIA[options.kind]
        data = make_media(folder, name, arguments)
    session = ServeSession(options.program)
    try:
        page = Page(session)
        page.settle(quiet=1.0)
        start = rss_kb(session.proc.pid)
        print(f"{options.kind} {name} {len(data) / 1e6:.2f} MB, "
              f"{'pending' if options.pending else 'immediate'} deletions; start {start / 1024:.1f} MB", flush=True)
        after = []
        try:
            for n in range(1, options.cycles + 1):
                cycle(page, name, data, options.pending)
                after.append(rss_kb(session.proc.pid))
                if n <= 5 or n % 10 == 0 or n == options.cycles:
                    print(f"  cycle {n:4d}: {after[-1] / 1024:7.1f} MB", flush=True)
        except KeyboardInterrupt:
            # Stopped early (Ctrl+C): the figures of the cycles done so far.
            print(f"  stopped after cycle {len(after)}", flush=True)
            if not after:
                return
        first = after[0]
        tail = after[len(after) // 2:]
        print(f"  start {start / 1024:.1f} MB, after cycle 1 {first / 1024:.1f} MB, last {after[-1] / 1024:.1f} MB, "
              f"peak {max(after) / 1024:.1f} MB, growth over the second half "
              f"{(tail[-1] - tail[0]) / 1024:+.1f} MB, slope over it {slope(tail) * 100 / 1024:+.2f} MB per 100 cycles")
    finally:
        session.stop()


if __name__ == "__main__":
    main()

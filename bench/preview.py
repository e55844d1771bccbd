#!/usr/bin/env python3
"""From a settings change to the measured estimate in the page's snapshot,
on the path the page takes: `corvelo serve`, one file uploaded (it opens in
the File Editor), then a settings change; the time until the snapshot
carries the preview's estimate for the new settings (it includes the 350 ms
wait after the change), and then until the further sections have refined
it ("refined"). Repeated with alternating settings.

Then how soon a cancelled preview frees the CPU: a change starts an encode,
the file is removed while it runs, and the process's CPU time (summed over
its threads, in nanoseconds) is watched until it stops growing.

    python3 bench/preview.py build/corvelo
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from serve_session import ServeSession, make_media

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"
ROUNDS = 5


FOOTAGE = ("-f lavfi -i testsrc2=size=1920x1080:rate=30:d=10 -f lavfi -i sine=f=220:r=44100:d=10 -vf noise=alls=6:allf=t"
           " -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 192k -shortest")


def timed_changes(server, page, item, name, changes):
    """Each change in turn, timed until the snapshot holds its measured estimate and current preview,
    then until the estimate is refined by the further sections (where a trim has them)."""
    call = server.call
    times = []
    refined_times = []
    estimate = {}
    for round_ in range(ROUNDS * len(changes)):
        change = changes[round_ % len(changes)]
        began = time.monotonic()
        call(f"/ipc/changeItemSettings?page={page}", json.dumps({"change": change, "itemIds": [item]}).encode())
        shown = None
        while True:
            state = call(f"/ipc/getState?page={page}", b"{}")
            estimate = state["items"][0].get("estimate") or {}
            preview = state.get("preview") or {}
            method = estimate.get("method", "")
            if shown is None and not preview.get("loading") and preview.get("current") and \
                    not method.startswith(("Target", "PCM")):
                shown = time.monotonic()
            if shown is not None and not method.startswith("Measured 1 encoded section"):
                break
            if time.monotonic() - began > 60:
                sys.exit(f"{name}: no measured estimate after 60 s ({preview.get('error')})")
            time.sleep(0.01)
        times.append((shown - began) * 1000)
        refined_times.append((time.monotonic() - began) * 1000)
    print(f"{name}: " + ", ".join(f"{t:.0f}" for t in times) +
          f" ms; median {statistics.median(times):.0f} ms, refined {statistics.median(refined_times):.0f} ms"
          f" ({estimate.get('method')})", flush=True)


def main(folder):
    footage = make_media(folder, "footage.mp4", FOOTAGE)
    cases = [
        # Camera-like footage: grain, music, one key frame in the clip, as the speed table makes it.
        ("footage, quality (720p MP4)", "footage.mp4", footage,
         [{"format": "mp4", "resizeMode": "height", "height": 720, "quality": 70, "videoBitrateMode": "quality"},
          {"format": "mp4", "resizeMode": "height", "height": 720, "quality": 80, "videoBitrateMode": "quality"}]),
        ("footage, width (MP4)", "footage.mp4", footage,
         [{"format": "mp4", "resizeMode": "width", "width": 1280}, {"format": "mp4", "resizeMode": "width", "width": 960}]),
        ("footage, trim (720p MP4)", "footage.mp4", footage,
         [{"format": "mp4", "resizeMode": "height", "height": 720, "start": 0, "end": 9},
          {"format": "mp4", "resizeMode": "height", "height": 720, "start": 0, "end": 10}]),
        ("footage, format MP4 -> WebM (720p)", "footage.mp4", footage,
         [{"format": "webm", "resizeMode": "height", "height": 720}, {"format": "mp4", "resizeMode": "height", "height": 720}]),
        ("footage, format -> GIF", "footage.mp4", footage,
         [{"format": "gif", "resizeMode": "original"}, {"format": "mp4", "resizeMode": "height", "height": 720}]),
        # A key frame every second, as phones and cameras write them.
        ("10 s 1080p H.264, 1 s key frames -> 720p MP4", "clip.mp4",
         make_media(folder, "clip.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p"),
         [{"format": "mp4", "resizeMode": "height", "height": 720, "quality": 70},
          {"format": "mp4", "resizeMode": "height", "height": 720, "quality": 80}]),
        ("12 MP photo -> WebP q75", "photo.png",
         make_media(folder, "photo.png", "-f lavfi -i testsrc2=size=4000x3000 -frames:v 1"),
         [{"format": "webp", "quality": 75}, {"format": "webp", "quality": 76}]),
    ]
    for name, file_name, data, changes in cases:
        server = ServeSession(BIN)
        try:
            page = server.open_page()
            item = server.call(f"/upload?name={file_name}&page={page}", data, "application/octet-stream")["added"][0]
            timed_changes(server, page, item, name, changes)
        finally:
            server.stop()


def cpu_ns(pid):
    """CPU time of every thread of the process, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def cancel_frees_cpu(folder):
    """Milliseconds from removing the file to the CPU going quiet (below 5 % over 20 ms)."""
    clip = make_media(folder, "cancel.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 "
                      "-preset veryfast -pix_fmt yuv420p")
    results = []
    for _ in range(ROUNDS):
        server = ServeSession(BIN)
        try:
            page = server.open_page()
            item = server.call(f"/upload?name=cancel.mp4&page={page}", clip, "application/octet-stream")["added"][0]
            time.sleep(3)
            server.call(f"/ipc/changeItemSettings?page={page}",
                        json.dumps({"change": {"resizeMode": "height", "height": 720}, "itemIds": [item]}).encode())
            time.sleep(0.35 + 0.4)  # the wait before a preview, then well into its encode
            busy_from = cpu_ns(server.proc.pid)
            time.sleep(0.05)
            if cpu_ns(server.proc.pid) - busy_from < 20e6:
                print("cancel: the preview was not running when the file was removed; round skipped")
                continue
            began = time.monotonic()
            server.call(f"/ipc/deleteItem?page={page}", json.dumps({"id": item}).encode())
            samples = []
            while time.monotonic() - began < 3:
                samples.append((time.monotonic(), cpu_ns(server.proc.pid)))
                time.sleep(0.002)
            quiet = None
            for i, (at, used) in enumerate(samples):
                later = [s for s in samples[i:] if s[0] - at >= 0.02]
                if later and (later[0][1] - used) / ((later[0][0] - at) * 1e9) < 0.05:
                    quiet = (at - began) * 1000
                    break
            results.append(quiet)
        finally:
            server.stop()
    shown = [f"{r:.0f}" if r is not None else "never" for r in results]
    print(f"cancel: CPU quiet {', '.join(shown)} ms after removing the file being previewed")


def peer_sections(folder):
    """The same work by ffmpeg: the three sections the 1 s key frame clip's
    preview encodes with the position at the start (2 s there, 0.75 s in
    the middle and at the end), all at once, with our x264 settings; no
    stills."""
    clip = os.path.join(folder, "clip.mp4")
    sections = [(0, 2), (4.625, 0.75), (9.25, 0.75)]
    times = []
    for _ in range(ROUNDS):
        began = time.monotonic()
        runs = [subprocess.Popen(["ffmpeg", "-loglevel", "error", "-y", "-ss", str(at), "-t", str(length), "-i", clip,
                                  "-vf", "scale=-2:720", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                                  "-x264-params", "scenecut=0", "-an", os.path.join(folder, f"peer{i}.mp4")])
                for i, (at, length) in enumerate(sections)]
        for run in runs:
            run.wait()
        times.append((time.monotonic() - began) * 1000)
    print("ffmpeg, the same three sections at once: " + ", ".join(f"{t:.0f}" for t in times) +
          f" ms; median {statistics.median(times):.0f} ms")


if __name__ == "__main__":
    folder = tempfile.mkdtemp()
    main(folder)
    peer_sections(folder)
    cancel_frees_cpu(folder)

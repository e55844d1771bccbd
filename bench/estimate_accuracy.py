#!/usr/bin/env python3
"""How close the measured estimate comes to the exported size, for clips of
different content: a still scene, a pan across a detailed picture, and
noise. Each clip is estimated and exported by `corvelo convert` with the same
settings; the ratio is estimate ÷ actual. Reported, not tuned: the sections
the estimate encodes are fixed.

    python3 bench/estimate_accuracy.py build/corvelo [CLIP...]
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

from serve_session import make_media

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/corvelo"
ONLY = set(sys.argv[2:])  # clip names to run; all when none are given

CLIPS = [
    ("static", "-f lavfi -i smptebars=size=1920x1080:rate=30 -t 20"),
    ("panning", "-f lavfi -i testsrc2=size=3840x1080:rate=30 -t 20 -vf crop=1920:1080:'t*90':0"),
    # Noise that changes every frame: 720p and a coarse source encode stay under the 100 MB source limit.
    ("noisy", "-f lavfi -i color=gray:size=1280x720:rate=30 -t 20 -vf noise=alls=24:allf=t -crf 30"),
    ("mixed", "-f lavfi -i smptebars=size=1920x1080:rate=30 -t 10 -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10"
              " -filter_complex [0][1]concat=n=2:v=1"),
]
SETTINGS = [
    ("720p MP4", "mp4", ["--set", "format=mp4", "--set", "resizeMode=height", "--set", "height=720"]),
    ("720p WebM", "webm", ["--set", "format=webm", "--set", "resizeMode=height", "--set", "height=720"]),
]


def main():
    folder = Path(tempfile.mkdtemp())
    print(f"{'clip':10} {'settings':10} {'estimate':>12} {'actual':>12} {'ratio':>6}")
    for name, arguments in CLIPS:
        if ONLY and name not in ONLY:
            continue
        make_media(folder, f"{name}.mp4", arguments + " -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p")
        source = str(folder / f"{name}.mp4")
        for label, extension, settings in SETTINGS:
            answer = subprocess.run([BIN, "convert", source, "--estimate", "--at", "8", *settings],
                                    check=True, capture_output=True, text=True)
            measured = json.loads(answer.stdout)["measured"]
            estimate = (measured["low"] + measured["high"]) / 2
            out = folder / f"{name}-exported.{extension}"
            out.unlink(missing_ok=True)
            subprocess.run([BIN, "convert", source, "-o", str(out), *settings], check=True, capture_output=True)
            actual = out.stat().st_size
            print(f"{name:10} {label:10} {estimate:12.0f} {actual:12d} {estimate / actual:6.2f}")


main()

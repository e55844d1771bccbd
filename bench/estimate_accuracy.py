#!/usr/bin/env python3
"""How close the measured estimate comes to the exported size, on the path a
user takes: `corvelo convert FILE --estimate --at 8` against `corvelo
convert` with the same settings, for clips of different content (camera-like
footage with grain and music, a still scene, a pan across a detailed
picture, noise, a cut from still to moving) and several outputs. The ratio
is estimate ÷ exported size; the goal is every ratio within 0.85–1.15.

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

MUSIC = ("-f lavfi -i aevalsrc=0.12*sin(2*PI*(261.6+2*sin(2*PI*5*t))*t)+0.1*sin(2*PI*329.6*t)+0.02*random(0)"
         "|0.1*sin(2*PI*392*t)+0.2*sin(2*PI*55*t)+0.02*random(1):s=44100:d=20")
CLIPS = [
    ("footage", f"-f lavfi -i testsrc2=size=1920x1080:rate=30:d=20 {MUSIC} -vf noise=alls=6:allf=t"
                " -c:v libx264 -preset veryfast -b:v 8M -c:a aac -b:a 192k -shortest"),
    ("static", "-f lavfi -i smptebars=size=1920x1080:rate=30 -t 20 -c:v libx264 -preset veryfast -g 60"),
    ("panning", "-f lavfi -i testsrc2=size=3840x1080:rate=30 -t 20 -vf crop=1920:1080:'t*90':0"
                " -c:v libx264 -preset veryfast -g 60"),
    # Noise that changes every frame: 720p and a coarse source encode stay under the 100 MB source limit.
    ("noisy", "-f lavfi -i color=gray:size=1280x720:rate=30 -t 20 -vf noise=alls=24:allf=t -c:v libx264"
              " -preset veryfast -g 60 -crf 30"),
    # A still scene cut to a moving one halfway.
    ("mixed", "-f lavfi -i smptebars=size=1920x1080:rate=30:d=10 -f lavfi -i testsrc2=size=1920x1080:rate=30:d=10"
              " -filter_complex [0][1]concat=n=2:v=1 -c:v libx264 -preset veryfast -g 60"),
]


def sets(**fields):
    out = []
    for key, value in fields.items():
        out += ["--set", f"{key}={value}"]
    return out


SETTINGS = [
    ("MP4 1280", "mp4", sets(format="mp4", resizeMode="width", width=1280)),
    ("MP4 800 q45", "mp4", sets(format="mp4", resizeMode="width", width=800, quality=45, videoBitrateMode="quality")),
    ("MP4 1920 q90", "mp4", sets(format="mp4", quality=90, videoBitrateMode="quality")),
    ("WebM 1280", "webm", sets(format="webm", resizeMode="width", width=1280)),
    ("WebM 640 q60", "webm", sets(format="webm", resizeMode="width", width=640, quality=60, videoBitrateMode="quality")),
    ("GIF 480 0-12s", "gif", sets(format="gif", resizeMode="width", width=480, start=0, end=12)),
]
AUDIO = [
    ("MP3", "mp3", sets(format="mp3")),
    ("M4A 96k", "m4a", sets(format="m4a", audioBitrate=96000)),
    ("Ogg", "ogg", sets(format="ogg")),
]


def main():
    folder = Path(tempfile.mkdtemp())
    print(f"{'clip':10} {'settings':14} {'estimate':>12} {'exported':>12} {'ratio':>6}")
    ratios = []
    for name, arguments in CLIPS:
        if ONLY and name not in ONLY:
            continue
        make_media(folder, f"{name}.mp4", arguments + " -pix_fmt yuv420p")
        source = str(folder / f"{name}.mp4")
        cases = SETTINGS + (AUDIO if name == "footage" else [])
        for label, extension, settings in cases:
            answer = subprocess.run([BIN, "convert", source, "--estimate", "--at", "8", *settings],
                                    check=True, capture_output=True, text=True)
            measured = json.loads(answer.stdout)["measured"]
            estimate = (measured["low"] + measured["high"]) / 2
            out = folder / f"{name}-exported.{extension}"
            out.unlink(missing_ok=True)
            subprocess.run([BIN, "convert", source, "-o", str(out), *settings], check=True, capture_output=True)
            actual = out.stat().st_size
            ratios.append(estimate / actual)
            print(f"{name:10} {label:14} {estimate:12.0f} {actual:12d} {estimate / actual:6.2f}", flush=True)
    inside = sum(1 for r in ratios if 0.85 <= r <= 1.15)
    print(f"within ±15 %: {inside} of {len(ratios)}; worst {max(ratios, key=lambda r: abs(r - 1)):.2f}")


main()
